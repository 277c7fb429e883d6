// The resolved install decisions: filled once at the end of loading, then
// changed by the wizard pages, then read by the engine and by start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace anz {

// Fields in declaration order; a flag is 0 or 1.
struct TINSTALL_PROCESS_PARMS {
  std::uint8_t SpareByte = 0;
  std::string MusicFile;
  std::string StartMenuFolder;
  std::string Components;          // comma list of the component names counted
  std::string InstallFolder;
  std::uint8_t CreateStartMenu = 0;
  std::uint8_t CreateDesktopShortcut = 0;  // not "CreateDesktop": windows.h makes that CreateDesktopW
  std::uint8_t CreateQuickLaunch = 0;
  std::uint8_t RunApplication = 0;
  std::uint8_t SetHomePage = 0;
  std::uint8_t OpenReadme = 0;
  std::string ApplicationAction;   // comma list: caption, path
  std::string HomePageAction;      // comma list: caption, address
  std::string ReadmeAction;        // comma list: caption, path
  std::string UninstallerName;
  std::string UninstallerFolder;
  std::string UninstallerShortcutFolder;
  std::uint8_t RebootAfter = 0;
  std::string MessageBefore;
  std::string MessageAfter;
  std::string WebLinkAfter;
  std::int64_t TotalSize = 0;      // sum of the sizes of the product files
};

// Fills every field from the configuration, reading the settings in exactly
// this order, then lets a non-empty `registryDefaultPath()` replace
// InstallFolder. `Config` is TCompileInfo (or any type with its accessors).
template <class Config>
void FillInstallParms(const Config& config, TINSTALL_PROCESS_PARMS& parms,
                      const std::function<std::string()>& registryDefaultPath) {
  parms.SpareByte = 0;
  parms.MusicFile = config.GetBackgroundMusic();
  parms.StartMenuFolder = config.GetStartMenuFolderName();
  parms.Components = config.GetComponentNames();
  parms.InstallFolder = config.GetDefaultInstallPath();
  parms.CreateDesktopShortcut = config.IsCreateDesktopShortcut() ? 1 : 0;
  parms.CreateQuickLaunch = config.IsCreateQuickLaunchShortcut() ? 1 : 0;
  parms.ApplicationAction = config.GetLaunchApplication();
  parms.RunApplication = parms.ApplicationAction.empty() ? 0 : 1;
  parms.HomePageAction = config.GetStartPage();
  parms.SetHomePage = parms.HomePageAction.empty() ? 0 : 1;
  parms.ReadmeAction = config.GetReadmeFile();
  parms.OpenReadme = parms.ReadmeAction.empty() ? 0 : 1;
  parms.UninstallerName = config.GetUninstallerName();
  parms.UninstallerFolder = config.GetUninstallerFolder();
  parms.UninstallerShortcutFolder = config.GetUninstallerShortcutPlace();
  parms.RebootAfter = config.IsRebootAfterInstall() ? 1 : 0;
  parms.MessageBefore = config.GetMessageBeforeInstall();
  parms.MessageAfter = config.GetMessageAfterInstall();
  parms.WebLinkAfter = config.GetWebLinkAfterInstall();
  parms.CreateStartMenu = 1;
  parms.TotalSize = config.GetFilesTotalSize();
  if (registryDefaultPath) {
    std::string found = registryDefaultPath();
    if (!found.empty()) parms.InstallFolder = found;
  }
}

}  // namespace anz
