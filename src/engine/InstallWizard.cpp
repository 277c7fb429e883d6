#include "engine/InstallWizard.h"

#include "base/ExitCodes.h"
#include "base/File.h"
#include "engine/RegistryDefaultPath.h"
#include "engine/SystemFolderEnvironment.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "text/Encoding.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"

namespace anz {

TInstallWizard::TInstallWizard() : languageSettings_(CompileInfo()), languagePack_(languageSettings_) {
  languagePack_.LoadLanguage("中文简体");
  ReadOSVersion(osVersion_);
}

TInstallWizard::~TInstallWizard() {
  std::string resume = Paths().ExePath + ".bpt";
  if (FileExists(resume)) DeleteFileIfExists(resume);
}

int TInstallWizard::RelaunchFromTemp(const std::wstring& switches) {
  std::string temp = TempFolderPath();
  std::string copy = temp + FileNameOf(Paths().ExePath);
  if (CopyFileReplacing(Paths().ExePath, copy))
    CopyFileReplacing(Paths().ExeFolder + "_setup.dat", temp + "_setup.dat");
  TryWriteFileBytes(copy + ".bpt", Paths().ExeFolder + "\r\n");
  return OpenOrRunElevated(copy, switches);
}

int TInstallWizard::OpenOrRunElevated(const std::string& path, const std::wstring& parameters) {
  if (osVersion_.dwMajorVersion < 6) {
    OpenWithShell(path);  // not waited for
    return kExitDone;
  }
  std::uint32_t code = 0;
  unsigned long error = 0;
  const RelaunchResult result = ShellRunElevatedAndWait(GbkToWide(path), parameters, code, error);
  return RelaunchExitCode(result, code);
}

bool TInstallWizard::HasWizardPages() const { return CompileInfo().HasWizardPages(); }

const FolderEnvironment& TInstallWizard::Environment() const {
  static const SystemFolderEnvironment system;
  return environment_ ? *environment_ : system;
}

void TInstallWizard::ChooseLanguage(const Callback& onChooseLanguage) {
  anz::ChooseLanguage(languagePack_, onChooseLanguage);
}

// The install parameters are filled once the package is closed, an existing
// installation's folder (named in the registry) replacing the default; then
// the background music starts.
void TInstallWizard::AfterPackageClosed() {
  const TCompileInfo& config = CompileInfo();
  FillInstallParms(config, parms_, [&config] { return RegistryDefaultPath(config.GetInstallSearchParms()); });
  StartBackgroundMusic(ZipDll(), config.GetBackgroundMusic(), MusicLibraryPath());
}

}  // namespace anz
