/* The floor for a stored install: copies every file of one folder into
   another with CopyFileW, nothing else. Run under the same Wine as the
   setups it is measured beside.
     copy_files.exe FROM TO   (TO is created; both absolute Windows paths) */
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  wchar_t pattern[MAX_PATH], from[MAX_PATH], to[MAX_PATH];
  CreateDirectoryW(argv[2], NULL);
  wsprintfW(pattern, L"%s\\*", argv[1]);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 1;
  int copied = 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    wsprintfW(from, L"%s\\%s", argv[1], found.cFileName);
    wsprintfW(to, L"%s\\%s", argv[2], found.cFileName);
    if (!CopyFileW(from, to, FALSE)) return 1;
    ++copied;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return copied > 0 ? 0 : 1;
}
