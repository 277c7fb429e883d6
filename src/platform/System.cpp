#include "platform/System.h"

#include <shellapi.h>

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
  exitCode = 0;
  std::wstring file = GbkToWide(program);
  std::wstring params = GbkToWide(parameters);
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
    if (GetLastError() == ERROR_CANCELLED) return false;
  }
  if (!sei.hProcess) return true;
  DWORD result;
  do {
    ProcessPendingMessages();
    result = MsgWaitForMultipleObjects(1, &sei.hProcess, FALSE, INFINITE, QS_ALLINPUT);
  } while (result == WAIT_OBJECT_0 + 1);
  if (result == WAIT_FAILED) ProcessPendingMessages();
  DWORD code = 0;
  GetExitCodeProcess(sei.hProcess, &code);
  CloseHandle(sei.hProcess);
  exitCode = code;
  return true;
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

void RebootSystem() {
  EnableShutdownPrivilege();
  ExitWindowsEx(EWX_REBOOT, 0);
}

std::string ModulePath() {
  std::wstring buffer(1024, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n >= buffer.size()) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    std::string path = SystemPathToGbk(std::wstring(buffer.data(), n));
    if (path.empty())
      Raise(Error("the setup program's folder cannot be used: its path holds characters outside the Chinese "
                  "character set and has no short form. Copy the setup into another folder and start it there."));
    return path;
  }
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
