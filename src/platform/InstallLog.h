// The install log (/LOG=FILE). Start-up opens it; the engine and start-up
// report each action through LogAction. Without a log nothing is written
// and LogAction costs a test. Uninstall.exe uses the same file.
#pragma once

#include <string>

namespace anz {

// Creates the log file, or empties one that exists if it is a plain file.
// False, with the system's error code, when it cannot be created; a path
// that names a link or another reparse point, or a file with a second name
// (a hard link), is refused with ERROR_CANT_ACCESS_FILE and left as it is.
// An elevated process also refuses, the same way, a path with a junction,
// a link or another reparse point anywhere on it: each folder from the
// drive's or share's root down is opened inside the one above it, checked
// and held (neither renamed nor replaced meanwhile) until the file is open.
bool OpenInstallLog(const std::wstring& path, unsigned long& error);
bool InstallLogOpen();
void CloseInstallLog();

// One line: the local time and `text` (GBK), written as UTF-8 at once, so
// that the log tells how far a run came however it ended.
void LogAction(const std::string& text);

// The last line, "exit code N", and the log written through to the disk
// and closed. Lines are written as they come (no buffer in the process),
// so a run that is killed leaves every line it logged.
void EndInstallLog(int exitCode);

// /LOG without a file name: lines are kept until OpenNumberedInstallLog,
// which creates "<product> <kind> Log <date> #NNN.txt" in the temporary
// folder with the first number that no file has (an earlier log is never
// overwritten) and writes them first; when all 999 are taken, the number's
// place holds a random GUID instead, so that names taken in advance cannot
// stop a run. An elevated process walks to the temporary folder as
// OpenInstallLog walks to a log's folder, and refuses one with a reparse
// point on the way (ERROR_CANT_ACCESS_FILE). A run that ends before the
// product is known names its log after `fallbackProduct`. CloseInstallLog
// drops kept lines (a process that hands the run over writes no log).
void HoldLogLines(const std::string& fallbackProduct, const char* kind);
bool LogLinesHeld();
bool OpenNumberedInstallLog(const std::string& product, unsigned long& error);

}  // namespace anz
