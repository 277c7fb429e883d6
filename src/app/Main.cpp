// Program entry: the run-mode decisions, loading, the silent run or the
// wizard, the end actions, and a clean exit.
#include <windows.h>

#include <exception>
#include <memory>

#include "app/StartUp.h"
#include "engine/InstallWizard.h"
#include "package/TempFileList.h"
#include "platform/InstallLog.h"
#include "platform/Prompts.h"
#include "platform/System.h"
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

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  RestrictDllSearch();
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
