// Program entry: the run-mode decisions, loading, the silent run or the
// wizard, the end actions, and a clean exit.
#include <windows.h>

#include <shellapi.h>

#include <exception>
#include <memory>

#include "app/StartUp.h"
#include "engine/InstallWizard.h"
#include "package/TempFileList.h"
#include "platform/Prompts.h"
#include "platform/System.h"
#include "text/Encoding.h"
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

int CommandLineParameterCount() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv) LocalFree(argv);
  return argc > 0 ? argc - 1 : 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  RestrictDllSearch();
  int exitCode = 0;
#if defined(__cpp_exceptions)
  try {
    exitCode = anz::RunSetup(CommandLineParameterCount());
  } catch (const anz::SilentAbort&) {
    exitCode = 1;
  } catch (const std::exception& e) {
    anz::ShowWarning(e.what());
    exitCode = 2;
  }
#else
  // An error ends the program in EndOnError, with the same codes.
  exitCode = anz::RunSetup(CommandLineParameterCount());
#endif
  anz::ProcessTempFiles().DeleteAll();
  return exitCode;
}
