#include "uninstaller/SystemFolders.h"

#include <windows.h>

#include <shlobj.h>

#include "platform/SystemLibrary.h"
#include "text/SystemNames.h"

namespace anz {
namespace {

const int kShellFolders[] = {
    CSIDL_WINDOWS,           CSIDL_SYSTEM,           CSIDL_SYSTEMX86,
    CSIDL_PROGRAM_FILES,     CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,
    CSIDL_PROGRAM_FILES_COMMONX86,                   CSIDL_PROFILE,
    CSIDL_DESKTOPDIRECTORY,  CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_PERSONAL,          CSIDL_COMMON_DOCUMENTS, CSIDL_MYMUSIC,
    CSIDL_MYPICTURES,        CSIDL_MYVIDEO,          CSIDL_FAVORITES,
    CSIDL_APPDATA,           CSIDL_LOCAL_APPDATA,    CSIDL_COMMON_APPDATA,
    CSIDL_STARTMENU,         CSIDL_COMMON_STARTMENU, CSIDL_PROGRAMS,
    CSIDL_COMMON_PROGRAMS,   CSIDL_STARTUP,          CSIDL_COMMON_STARTUP,
    CSIDL_FONTS,             CSIDL_TEMPLATES,        CSIDL_COMMON_TEMPLATES,
    CSIDL_SENDTO,            CSIDL_RECENT,           CSIDL_NETHOOD,
    CSIDL_PRINTHOOD,         CSIDL_COOKIES,          CSIDL_INTERNET_CACHE,
    CSIDL_HISTORY,           CSIDL_ADMINTOOLS,       CSIDL_COMMON_ADMINTOOLS,
};

const wchar_t* const kVariables[] = {
    L"SystemRoot",   L"windir",          L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432",
    L"CommonProgramFiles",               L"CommonProgramFiles(x86)",            L"CommonProgramW6432",
    L"USERPROFILE",  L"ALLUSERSPROFILE", L"PUBLIC",       L"ProgramData",       L"APPDATA",
    L"LOCALAPPDATA", L"TEMP",            L"TMP",
};

// As the setup recorded its paths: a folder outside GBK by its short form.
void Add(TextList& list, const wchar_t* path, const char* below = "") {
  std::string folder = path ? SystemPathToGbk(path) : std::string();
  if (!folder.empty()) list.push_back(folder + below);
}

}  // namespace

TextList ProtectedSystemFolders() {
  TextList folders;
  wchar_t buffer[MAX_PATH + 1];
  if (GetWindowsDirectoryW(buffer, MAX_PATH)) Add(folders, buffer);
  if (GetSystemDirectoryW(buffer, MAX_PATH)) Add(folders, buffer);
  if (GetTempPathW(MAX_PATH, buffer)) Add(folders, buffer);
  for (const wchar_t* name : kVariables) {
    DWORD n = GetEnvironmentVariableW(name, buffer, MAX_PATH);
    if (n > 0 && n < MAX_PATH) Add(folders, buffer);
  }

  using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
  HMODULE shell = LoadSystemLibrary(L"shell32.dll");
  auto get = shell ? reinterpret_cast<GetFolderPath>(
                         reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")))
                   : nullptr;
  if (get) {
    for (int csidl : kShellFolders) {
      if (get(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK) Add(folders, buffer);
    }
    if (get(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK)
      Add(folders, buffer, "\\Microsoft\\Internet Explorer\\Quick Launch");
  }
  return folders;
}

}  // namespace anz
