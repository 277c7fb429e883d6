#include "engine/InstallWizard.h"

#include "platform/Files.h"
#include "platform/System.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"

namespace anz {

TInstallWizard::TInstallWizard() { ReadOSVersion(osVersion_); }

TInstallWizard::~TInstallWizard() {
  std::string resume = Paths().ExePath + ".bpt";
  if (FileExists(resume)) DeleteFileIfExists(resume);
}

bool TInstallWizard::RelaunchFromTemp() {
  std::string temp = TempFolderPath();
  std::string copy = temp + FileNameOf(Paths().ExePath);
  bool dataCopied = false;
  if (CopyFileReplacing(Paths().ExePath, copy))
    dataCopied = CopyFileReplacing(Paths().ExeFolder + "_setup.dat", temp + "_setup.dat");
  WriteWholeFile(copy + ".bpt", Paths().ExeFolder + "\r\n");
  OpenOrRunElevated(copy);
  return dataCopied;
}

void TInstallWizard::OpenOrRunElevated(const std::string& path) {
  if (osVersion_.dwMajorVersion < 6)
    OpenWithShell(path);
  else
    RunElevatedAndWait(path, "");
}

}  // namespace anz
