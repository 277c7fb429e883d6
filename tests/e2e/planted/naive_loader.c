/* A program that loads DLLs by their bare names without restricting the DLL
   search, as any program that does not protect itself would: it loads each
   name given on its command line (names separated by blanks). Beside
   planted DLLs it must load them, which shows that a planted DLL really is
   loadable there. Only kernel32 is imported. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR unused, int show) {
  (void)instance; (void)previous; (void)unused; (void)show;
  const WCHAR* p = GetCommandLineW();
  /* Past the program's own name, quoted or not. */
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ') ++p;
  }
  WCHAR name[MAX_PATH];
  while (*p) {
    while (*p == L' ') ++p;
    int n = 0;
    while (*p && *p != L' ' && n < MAX_PATH - 1) name[n++] = *p++;
    name[n] = 0;
    if (n > 0) LoadLibraryW(name);
  }
  return 0;
}
