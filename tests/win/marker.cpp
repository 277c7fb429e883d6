// Stands in for an application that a setup starts: leaves "<its own
// path>.ran" behind. A copy whose name holds "slow" first waits 4 seconds,
// to keep an installation run busy.
#include <windows.h>

#include <string>

int main() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring self(path, n);
  if (self.find(L"slow") != std::wstring::npos) Sleep(4000);
  HANDLE file = CreateFileW((self + L".ran").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(file);
  return 0;
}
