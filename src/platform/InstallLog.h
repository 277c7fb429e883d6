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
bool OpenInstallLog(const std::wstring& path, unsigned long& error);
bool InstallLogOpen();
void CloseInstallLog();

// One line: the local time and `text` (GBK), written as UTF-8 at once, so
// that the log tells how far a run came however it ended.
void LogAction(const std::string& text);

// The last line, "exit code N", and the log closed.
void EndInstallLog(int exitCode);

}  // namespace anz
