// Holds a named lock as a running setup holds its product's:
// hold_lock NAME MARKER RELEASE. The marker file is written once the lock
// is held; the lock is let go when the release file appears (or after two
// minutes). Exit code 3 when the name was already taken.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  HANDLE lock = CreateMutexW(nullptr, FALSE, argv[1]);
  if (!lock) return 1;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return 3;
  HANDLE marker = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  for (int i = 0; i < 1200 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  CloseHandle(lock);
  return 0;
}
