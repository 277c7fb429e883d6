// Windows version, launching, shell opening and restart.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/Errors.h"

namespace anz {

// Raised when the user refuses elevation: the operation in progress is
// abandoned without a message.
class SilentAbort : public Error {
 public:
  SilentAbort() : Error("elevation refused", true) {}
};

// Fills `info` (dwOSVersionInfoSize set to the ANSI record size, 148).
bool ReadOSVersion(OSVERSIONINFOA& info);

// Lets the window system handle every pending message of this thread.
void ProcessPendingMessages();

// Runs `program` with the "runas" verb and waits for it while keeping the
// windows alive. Returns the exit code (0 when no process was started).
// Raises SilentAbort when the user refuses elevation.
std::uint32_t RunElevatedAndWait(const std::string& program, const std::string& parameters);
// The same, returning false when the user refuses elevation.
bool TryRunElevatedAndWait(const std::string& program, const std::string& parameters, std::uint32_t& exitCode);

enum class RelaunchResult { Ended, Refused, NotStarted };
// Runs `file` with the "runas" verb and waits for it while keeping the
// windows alive. Ended: `exitCode` is the child's. Refused: the user
// refused elevation. NotStarted: `error` holds the system's code.
RelaunchResult ShellRunElevatedAndWait(const std::wstring& file, const std::wstring& parameters,
                                       std::uint32_t& exitCode, unsigned long& error);

// The exit code of a process that relaunched and waited: the child's;
// 1 when elevation was refused, 2 when the child could not be started.
int RelaunchExitCode(RelaunchResult result, std::uint32_t childExitCode);

// Starts `program` (its full path as application name) with `parameters`
// and waits for it, without the shell. Ended: `exitCode` is the child's;
// NotStarted: `error` holds the system's code.
RelaunchResult StartAndWait(const std::wstring& program, const std::wstring& parameters,
                            std::uint32_t& exitCode, unsigned long& error);

// Runs this program again with `parameters` and waits for it. A process
// that is already elevated starts it directly (CreateProcessW, the full
// path as application name) and loads no other DLL to do so; any other
// asks the shell to run it elevated ("runas") and keeps its windows alive
// while it waits (ShellRunElevatedAndWait).
RelaunchResult RelaunchSelfAndWait(const std::wstring& parameters, std::uint32_t& exitCode,
                                   unsigned long& error);

// Shell "Open" with the file's own folder as working folder, normal window.
void OpenWithShell(const std::string& path);

// Shell "open" of a file, folder or URL, maximized; the result is ignored.
void OpenDocument(const std::string& target);

void EnableShutdownPrivilege();
// True when the restart was started.
bool RebootSystem();

// Full path of the running executable (GBK; its short form when the path
// has characters outside GBK); raises Error when it has no GBK form at all.
std::string ModulePath();
std::wstring ModulePathWide();
// `path` made absolute against the current folder; unchanged when the
// system cannot.
std::wstring FullPathOf(const std::wstring& path);

// Full paths of Windows' own programs: `name` in the system folder, or in
// the Windows folder. A program started by its plain name is searched first
// in the setup's own folder and the current folder, where anyone may have
// put a file of that name. Empty when Windows does not give the folder.
std::string SystemProgramPath(const char* name);
std::string WindowsProgramPath(const char* name);

}  // namespace anz
