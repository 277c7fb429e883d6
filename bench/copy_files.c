/* The floors of an install: copies every file of a folder tree into
   another with CopyFileW, nothing else; or, with /write, makes the same
   files (names, folders, sizes) by creating, writing and closing each, its
   bytes from memory: what any setup must do for them whatever it decodes.
   Run under the same Wine as the setups it is measured beside.
     copy_files.exe [/write] FROM TO   (TO is created; both absolute Windows paths) */
#include <windows.h>

static BOOL g_write = FALSE;
static char g_bytes[64 * 1024];

/* Creates `path` with `size` bytes, written 64 KiB at a time. */
static BOOL WriteSized(const wchar_t* path, ULONGLONG size) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  BOOL written = TRUE;
  while (size > 0 && written) {
    DWORD n = size < sizeof g_bytes ? (DWORD)size : (DWORD)sizeof g_bytes, done = 0;
    written = WriteFile(file, g_bytes, n, &done, NULL) && done == n;
    size -= n;
  }
  return CloseHandle(file) && written;
}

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
    else if (g_write ? !WriteSized(target, (ULONGLONG)found.nFileSizeHigh << 32 | found.nFileSizeLow)
                     : !CopyFileW(source, target, FALSE))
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
  g_write = argc == 4 && lstrcmpW(argv[1], L"/write") == 0;
  if (argc != 3 && !g_write) return 2;
  return CopyTree(argv[argc - 2], argv[argc - 1]) > 0 ? 0 : 1;
}
