/* The floor for a stored install: copies every file of a folder tree into
   another with CopyFileW, nothing else. Run under the same Wine as the
   setups it is measured beside.
     copy_files.exe FROM TO   (TO is created; both absolute Windows paths) */
#include <windows.h>

/* The number of files copied, or -1 when one cannot be. */
static int CopyTree(const wchar_t* from, const wchar_t* to) {
  wchar_t pattern[MAX_PATH], source[MAX_PATH], target[MAX_PATH];
  if (lstrlenW(from) + 2 >= MAX_PATH) return -1;
  CreateDirectoryW(to, NULL);
  wsprintfW(pattern, L"%s\\*", from);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return -1;
  int copied = 0;
  do {
    if (lstrcmpW(found.cFileName, L".") == 0 || lstrcmpW(found.cFileName, L"..") == 0) continue;
    if (lstrlenW(from) + lstrlenW(found.cFileName) + 2 > MAX_PATH ||
        lstrlenW(to) + lstrlenW(found.cFileName) + 2 > MAX_PATH) {
      copied = -1;  /* a name too long for these buffers */
      break;
    }
    wsprintfW(source, L"%s\\%s", from, found.cFileName);
    wsprintfW(target, L"%s\\%s", to, found.cFileName);
    int n = 1;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      n = CopyTree(source, target);
    else if (!CopyFileW(source, target, FALSE))
      n = -1;
    if (n < 0) {
      copied = -1;
      break;
    }
    copied += n;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return copied;
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  return CopyTree(argv[1], argv[2]) > 0 ? 0 : 1;
}
