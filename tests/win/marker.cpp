// Stands in for an application that a setup starts: leaves "<its own
// path>.ran" behind. A copy whose name holds "slow" first waits 4 seconds,
// to keep an installation run busy. One whose name holds "wait-for-go"
// holds the run at a known point instead: it leaves "<its own
// path>.waiting" and waits for the test to put "<its own path>.go" beside
// it; when none comes within five minutes it ends with exit code 3 and
// leaves no ".ran".
#include <windows.h>

#include <string>

int main() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring self(path, n);
  if (self.find(L"slow") != std::wstring::npos) Sleep(4000);
  if (self.find(L"wait-for-go") != std::wstring::npos) {
    HANDLE waiting = CreateFileW((self + L".waiting").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (waiting == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(waiting);
    int polls = 0;
    while (GetFileAttributesW((self + L".go").c_str()) == INVALID_FILE_ATTRIBUTES) {
      if (++polls > 3000) return 3;
      Sleep(100);
    }
    DeleteFileW((self + L".waiting").c_str());
    DeleteFileW((self + L".go").c_str());
  }
  HANDLE file = CreateFileW((self + L".ran").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(file);
  return 0;
}
