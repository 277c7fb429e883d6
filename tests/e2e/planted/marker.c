/* A DLL planted beside a program under a system DLL's name. When it is
   loaded it leaves a marker, NAME.loaded, in the folder named by the
   environment variable ANZ_PLANT_MARKERS, and it refuses to stay loaded. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  WCHAR folder[MAX_PATH], module[MAX_PATH], marker[2 * MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"ANZ_PLANT_MARKERS", folder, MAX_PATH);
  DWORD m = GetModuleFileNameW(self, module, MAX_PATH);
  if (n > 0 && n < MAX_PATH && m > 0 && m < MAX_PATH) {
    const WCHAR* name = module;
    for (const WCHAR* p = module; *p; ++p)
      if (*p == L'\\' || *p == L'/') name = p + 1;
    lstrcpyW(marker, folder);
    lstrcatW(marker, L"\\");
    lstrcatW(marker, name);
    lstrcatW(marker, L".loaded");
    HANDLE h = CreateFileW(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  return FALSE;
}
