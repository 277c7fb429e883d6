// Program entry: the run-mode decisions, loading, the silent run or the
// wizard, the end actions, and a clean exit.
#include <windows.h>

#include <delayimp.h>

#include <exception>
#include <memory>

#include "app/StartUp.h"
#include "engine/InstallWizard.h"
#include "package/TempFileList.h"
#include "platform/InstallLog.h"
#include "platform/Prompts.h"
#include "platform/System.h"
#include "platform/SystemLibrary.h"
#include "text/Encoding.h"
#include "text/WideUtf8.h"
#include "text/GbkText.h"

namespace {

// Only system folders are searched for DLLs: nothing planted beside the
// executable or in the temporary folder is loaded. The call exists from
// Windows 7 with its update and from Windows 8 on; older systems go without.
void RestrictDllSearch() {
  using SetDirs = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto set = reinterpret_cast<SetDirs>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// True when the program's manifest sends `name` to a side-by-side copy
// (comctl32 version 6): a full path would bypass it.
bool RedirectedByManifest(const wchar_t* name) {
  ACTCTX_SECTION_KEYED_DATA data{};
  data.cbSize = sizeof data;
  return FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, name, &data) != FALSE;
}

// Every library the program loads at its first call comes from the system
// folder by its full path, unless the manifest redirects it. Before the
// first of them, ole32 and msimg32 are loaded from there as well: under Wine
// the system's own libraries load those two by their plain names past the
// restricted search, from the program's or the current folder, where anyone
// may have put a copy; loaded already, they are not searched for. A silent
// run that needs no window and no shell loads none of them.
FARPROC WINAPI LoadDelayedFromSystemFolder(unsigned reason, PDelayLoadInfo info) {
  if (reason != dliNotePreLoadLibrary) return nullptr;
  static bool preloaded = false;
  if (!preloaded) {
    preloaded = true;
    for (const wchar_t* name : {L"ole32.dll", L"msimg32.dll"}) anz::LoadSystemLibrary(name);
  }
  wchar_t name[MAX_PATH];
  // Null: the loader then loads the plain name, searched as restricted above.
  if (!MultiByteToWideChar(CP_ACP, 0, info->szDll, -1, name, MAX_PATH) || RedirectedByManifest(name)) return nullptr;
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(anz::LoadSystemLibrary(name)));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  RestrictDllSearch();
  __pfnDliNotifyHook2 = LoadDelayedFromSystemFolder;
  // Read without the shell's splitter: the elevation relaunch loads no DLL
  // before it starts its child.
  const anz::RunSwitches switches = anz::ParseRunSwitches(anz::WideToUtf8(GetCommandLineW()));
  int exitCode = 0;
#if defined(__cpp_exceptions)
  try {
    exitCode = anz::RunSetup(switches);
  } catch (const anz::SilentAbort&) {
    exitCode = anz::kExitCancelled;
  } catch (const std::exception& e) {
    anz::ReportFailure(e.what());
    exitCode = anz::kExitFailure;
  }
#else
  // An error ends the program in EndOnError, with the same codes.
  exitCode = anz::RunSetup(switches);
#endif
  anz::ProcessTempFiles().DeleteAll();
  anz::EndInstallLog(exitCode);
  return exitCode;
}
