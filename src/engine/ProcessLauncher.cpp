#include "engine/ProcessLauncher.h"

#include <windows.h>

#include <shellapi.h>

#include "base/LogLine.h"
#include "platform/InstallLog.h"
#include "platform/System.h"
#include "text/Encoding.h"
#include "text/GbkText.h"

namespace anz {
namespace {

ProcessLauncher* replacement = nullptr;
bool quitRequested = false;

constexpr DWORD kPollMilliseconds = 10;

}  // namespace

void ShellProcessLauncher::ExecuteAndWait(const std::string& file, const std::string& parameters) {
  std::wstring wideFile = GbkToWide(file);
  std::wstring wideParameters = GbkToWide(parameters);
  std::wstring folder = GbkToWide(FolderOf(file));
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  sei.hwnd = GetActiveWindow();
  sei.lpFile = wideFile.c_str();
  sei.lpParameters = wideParameters.empty() ? nullptr : wideParameters.c_str();
  sei.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  sei.nShow = SW_SHOWNORMAL;
  const std::string what = "program " + file + (parameters.empty() ? "" : " " + parameters);
  // Wine's shell leaves the caller in the program's folder, and a process's
  // current folder cannot be removed: the run's own folder would stay.
  wchar_t current[MAX_PATH + 1];
  const DWORD currentLength = GetCurrentDirectoryW(MAX_PATH + 1, current);
  const bool started = ShellExecuteExW(&sei) && sei.hProcess;
  const DWORD error = GetLastError();
  if (currentLength > 0 && currentLength <= MAX_PATH) SetCurrentDirectoryW(current);
  if (!started) {
    LogAction(WithSystemError(what + " could not be started", error));
    return;
  }
  while (WaitForSingleObject(sei.hProcess, kPollMilliseconds) == WAIT_TIMEOUT) {
    ProcessPendingMessages();
    if (QuitRequested()) break;
  }
  DWORD code = 0;
  if (GetExitCodeProcess(sei.hProcess, &code) && code != STILL_ACTIVE)
    LogAction(what + " ended, exit code " + std::to_string(code));
  else
    LogAction(what + " left running");
  CloseHandle(sei.hProcess);
}

void ShellProcessLauncher::StartProgram(const std::string& program, const std::string& arguments) {
  if (program.empty()) return;
  const std::wstring application = GbkToWide(program);
  std::wstring line = GbkToWide("\"" + program + "\" " + arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

void ShellProcessLauncher::OpenOrRunElevated(const std::string& path, unsigned long osMajorVersion) {
  std::uint32_t exitCode;
  if (osMajorVersion < 6)
    OpenWithShell(path);
  else
    TryRunElevatedAndWait(path, "", exitCode);  // refused: only this file is not run
}

ProcessLauncher& CurrentLauncher() {
  static ShellProcessLauncher shell;
  return replacement ? *replacement : shell;
}

void SetCurrentLauncher(ProcessLauncher* launcher) { replacement = launcher; }

// Only a flag: a posted WM_QUIT would close every later message box of the
// run at once, and the run still has to show them.
void RequestQuit() { quitRequested = true; }

bool QuitRequested() { return quitRequested; }
void ClearQuitRequest() { quitRequested = false; }

}  // namespace anz
