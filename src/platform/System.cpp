#include "platform/System.h"

#include <shellapi.h>

#include "base/ExitCodes.h"
#include "base/NewFolder.h"

#include "text/Encoding.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"

namespace anz {

bool ReadOSVersion(OSVERSIONINFOA& info) {
  ZeroMemory(&info, sizeof info);
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);  // 148
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return GetVersionExA(&info) != FALSE;
#pragma GCC diagnostic pop
}

void ProcessPendingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::uint32_t RunElevatedAndWait(const std::string& program, const std::string& parameters) {
  std::uint32_t exitCode = 0;
  if (!TryRunElevatedAndWait(program, parameters, exitCode)) Raise(SilentAbort());
  return exitCode;
}

bool TryRunElevatedAndWait(const std::string& program, const std::string& parameters, std::uint32_t& exitCode) {
  unsigned long error = 0;
  return ShellRunElevatedAndWait(GbkToWide(program), GbkToWide(parameters), exitCode, error) !=
         RelaunchResult::Refused;
}

RelaunchResult ShellRunElevatedAndWait(const std::wstring& file, const std::wstring& params,
                                       std::uint32_t& exitCode, unsigned long& error) {
  exitCode = 0;
  error = 0;
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOZONECHECKS;
  sei.hwnd = nullptr;
  sei.lpVerb = L"runas";
  sei.lpFile = file.c_str();
  sei.lpParameters = params.empty() ? nullptr : params.c_str();
  sei.lpDirectory = nullptr;
  sei.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&sei)) {
    error = GetLastError();
    return error == ERROR_CANCELLED ? RelaunchResult::Refused : RelaunchResult::NotStarted;
  }
  if (!sei.hProcess) return RelaunchResult::NotStarted;
  DWORD result;
  do {
    ProcessPendingMessages();
    result = MsgWaitForMultipleObjects(1, &sei.hProcess, FALSE, INFINITE, QS_ALLINPUT);
  } while (result == WAIT_OBJECT_0 + 1);
  if (result == WAIT_FAILED) ProcessPendingMessages();
  DWORD code = 0;
  const bool ended = GetExitCodeProcess(sei.hProcess, &code) != FALSE;
  if (!ended) error = GetLastError();
  CloseHandle(sei.hProcess);
  exitCode = code;
  return ended ? RelaunchResult::Ended : RelaunchResult::NotStarted;
}

void OpenWithShell(const std::string& path) {
  std::wstring file = GbkToWide(path);
  std::wstring folder = GbkToWide(FolderOf(path));
  ShellExecuteW(nullptr, L"Open", file.c_str(), nullptr, folder.empty() ? nullptr : folder.c_str(),
                SW_SHOWNORMAL);
}

void OpenDocument(const std::string& target) {
  ShellExecuteW(nullptr, L"open", GbkToWide(target).c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void EnableShutdownPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &tp.Privileges[0].Luid);
  AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
  CloseHandle(token);
}

bool RebootSystem() {
  EnableShutdownPrivilege();
  return ExitWindowsEx(EWX_REBOOT, 0) != FALSE;
}

int RelaunchExitCode(RelaunchResult result, std::uint32_t childExitCode) {
  switch (result) {
    case RelaunchResult::Ended: return static_cast<int>(childExitCode);
    case RelaunchResult::Refused: return kExitCancelled;
    case RelaunchResult::NotStarted: break;
  }
  return kExitFailure;
}

std::string ModulePath() {
  std::string path = SystemPathToGbk(ModulePathWide());
  if (path.empty())
    Raise(Error("the setup program's folder cannot be used: its path holds characters outside the Chinese "
                "character set and has no short form. Copy the setup into another folder and start it there."));
  return path;
}

std::wstring ModulePathWide() {
  std::wstring buffer(1024, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n < buffer.size()) return buffer.substr(0, n);
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring FullPathOf(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  return full;
}

RelaunchResult StartAndWait(const std::wstring& program, const std::wstring& parameters,
                            std::uint32_t& exitCode, unsigned long& error) {
  std::wstring line = L"\"" + program + L"\" " + parameters;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    error = GetLastError();
    return RelaunchResult::NotStarted;
  }
  CloseHandle(process.hThread);
  DWORD code = 0;
  const bool ended = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(process.hProcess, &code);
  if (!ended) error = GetLastError();
  CloseHandle(process.hProcess);
  exitCode = code;
  return ended ? RelaunchResult::Ended : RelaunchResult::NotStarted;
}


RelaunchResult RelaunchSelfAndWait(const std::wstring& parameters, std::uint32_t& exitCode,
                                   unsigned long& error) {
  exitCode = 0;
  error = 0;
  const std::wstring self = ModulePathWide();
  if (ProcessIsElevated()) return StartAndWait(self, parameters, exitCode, error);
  return ShellRunElevatedAndWait(self, parameters, exitCode, error);
}

namespace {

std::string InFolder(UINT (WINAPI* folderOf)(LPWSTR, UINT), const char* name) {
  wchar_t folder[MAX_PATH];
  const UINT n = folderOf(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::string();
  std::string path = WideToGbk(std::wstring(folder, n));
  if (!EndsWithBackslash(path)) path += '\\';
  return path + name;
}

}  // namespace

std::string SystemProgramPath(const char* name) { return InFolder(GetSystemDirectoryW, name); }
std::string WindowsProgramPath(const char* name) { return InFolder(GetSystemWindowsDirectoryW, name); }

}  // namespace anz
