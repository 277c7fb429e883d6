#include "engine/InstallWizard.h"

#include "base/ExitCodes.h"
#include "base/File.h"
#include "engine/RegistryDefaultPath.h"
#include "engine/SystemFolderEnvironment.h"
#include "package/TempFileList.h"
#include "package/format/VolumeName.h"
#include "platform/Files.h"
#include "platform/ProductRoot.h"
#include "platform/System.h"
#include "text/Encoding.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"

namespace anz {

TInstallWizard::TInstallWizard() : languageSettings_(CompileInfo()), languagePack_(languageSettings_) {
  languagePack_.LoadLanguage("中文简体");
  ReadOSVersion(osVersion_);
}

// Only the copy's own: one beside a setup elsewhere is not this run's.
TInstallWizard::~TInstallWizard() {
  std::string resume = Paths().ExePath + ".bpt";
  if (FileExists(resume) && RunsAsMediaCopy()) DeleteFileIfExists(resume);
}

int TInstallWizard::RelaunchFromTemp(const std::wstring& switches, bool elevated) {
  if (osVersion_.dwMajorVersion >= 6 && !elevated) {
    std::uint32_t code = 0;
    unsigned long error = 0;
    const std::wstring parameters = switches.empty() ? L"-1" : L"-1 " + switches;
    return RelaunchExitCode(ShellRunElevatedAndWait(GbkToWide(Paths().ExePath), parameters, code, error), code);
  }
  return OpenOrRunElevated(CopyMediaToRunFolder(), switches);
}

// The setup program and its package go into the run's own new folder, so
// that nothing already in the temporary folder can be started in their
// place; a copy that fails or stays short is an error, never started.
std::string TInstallWizard::CopyMediaToRunFolder() {
  const std::string folder = ProcessTempFiles().RunFolder();
  const std::string copy = folder + FileNameOf(Paths().ExePath);
  const std::string package = folder + kMediaPackageName;
  const std::string resume = copy + ".bpt";
  for (const std::string* path : {&copy, &package, &resume}) ProcessTempFiles().Add(*path);
  CopyWholeFile(Paths().ExePath, copy);
  CopyWholeFile(Paths().ExeFolder + kMediaPackageName, package);
  const std::string media = Paths().ExeFolder + "\r\n";
  WriteFileBytes(resume, media.data(), media.size());
  return copy;
}

int TInstallWizard::OpenOrRunElevated(const std::string& path, const std::wstring& parameters) {
  // The copy lies in this run's folder, which is deleted when this process
  // ends: it is waited for before Windows 6 too.
  std::uint32_t code = 0;
  unsigned long error = 0;
  // Installed for the current user, the copy needs no elevation either.
  const RelaunchResult result = osVersion_.dwMajorVersion < 6 || PerUserInstall()
                                    ? StartAndWait(GbkToWide(path), parameters, code, error)
                                    : ShellRunElevatedAndWait(GbkToWide(path), parameters, code, error);
  return RelaunchExitCode(result, code);
}

bool TInstallWizard::HasWizardPages() const { return CompileInfo().HasWizardPages(); }

const FolderEnvironment& TInstallWizard::Environment() const {
  static const SystemFolderEnvironment system;
  static const UserFolderEnvironment user;
  if (environment_) return *environment_;
  return PerUserInstall() ? static_cast<const FolderEnvironment&>(user) : system;
}

void TInstallWizard::ChooseLanguage(const Callback& onChooseLanguage) {
  anz::ChooseLanguage(languagePack_, onChooseLanguage);
}

// The install parameters are filled once the package is closed, an existing
// installation's folder (named in the registry) replacing the default; then
// the background music starts.
void TInstallWizard::AfterPackageClosed() {
  const TCompileInfo& config = CompileInfo();
  std::string found;
  FillInstallParms(config, parms_, [&] { return found = RegistryDefaultPath(config.GetInstallSearchParms()); });
  // Installed for the current user, %PROGRAMFILES% is the user's own folder.
  if (PerUserInstall() && found.empty())
    parms_.InstallFolder = config.GetDefaultInstallPath([this](const std::string& name) { return Environment().Variable(name); });
  StartBackgroundMusic(ZipDll(), config.GetBackgroundMusic(), MusicLibraryPath());
}

}  // namespace anz
