// A program that ends at once: stands in for a setup copy started by tests.
// Started with parameters it writes its command line (GBK) beside itself,
// as "<own path>.args", and ends with code 37, so that a test sees both what
// was passed on and that its exit code came back.
#include <windows.h>

int main() {
  const wchar_t* line = GetCommandLineW();
  const wchar_t* rest = line;
  if (*rest == L'"') {
    for (++rest; *rest && *rest != L'"'; ++rest) {}
    if (*rest) ++rest;
  } else {
    while (*rest && *rest != L' ') ++rest;
  }
  while (*rest == L' ') ++rest;
  if (!*rest) return 0;
  wchar_t path[MAX_PATH + 8];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 3;
  lstrcpyW(path + n, L".args");
  char bytes[4096];
  int size = WideCharToMultiByte(936, 0, line, -1, bytes, sizeof bytes, nullptr, nullptr);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || size <= 0) return 3;
  DWORD written = 0;
  WriteFile(file, bytes, static_cast<DWORD>(size - 1), &written, nullptr);
  CloseHandle(file);
  return 37;
}
