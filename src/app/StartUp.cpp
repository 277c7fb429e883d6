#include "app/StartUp.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "engine/InstallWizard.h"
#include "platform/Prompts.h"
#include "platform/System.h"
#include "text/GbkText.h"

namespace anz {

bool NeedsElevationRelaunch(bool versionRead, unsigned long majorVersion, int parameterCount) {
  return versionRead && majorVersion >= 6 && parameterCount == 0;
}

int RunSetup(int parameterCount) {
  OSVERSIONINFOA version;
  bool versionRead = ReadOSVersion(version);
  if (NeedsElevationRelaunch(versionRead, version.dwMajorVersion, parameterCount)) {
    RunElevatedAndWait(ModulePath(), "-1");
    return 0;
  }

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  Paths().ExePath = ModulePath();
  Paths().ExeFolder = FolderOf(Paths().ExePath) + "\\";

  auto wizard = std::make_unique<TInstallWizard>();
  if (wizard->HasMediaPackage() && !wizard->ReadMediaFolder()) {
    wizard->RelaunchFromTemp();
    return 0;
  }

  wizard->LoadPackage(nullptr, nullptr, nullptr);
  if (wizard->PackageMarker() == 0) return 0;
  return 0;
}

}  // namespace anz
