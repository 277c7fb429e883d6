#include "package/CustomInstallWizard.h"

#include "platform/Files.h"
#include "text/GbkText.h"

namespace anz {

ProcessPaths& Paths() {
  static ProcessPaths paths;
  return paths;
}

TCustomInstallWizard::TCustomInstallWizard() = default;
TCustomInstallWizard::~TCustomInstallWizard() = default;

bool TCustomInstallWizard::HasMediaPackage() const {
  return FileExists(Paths().ExeFolder + "_Setup.dat");
}

bool TCustomInstallWizard::ReadMediaFolder() {
  std::string line;
  if (!ReadFirstLine(Paths().ExePath + ".bpt", line)) {
    Paths().MediaFolder.clear();
    return false;
  }
  if (!EndsWithBackslash(line)) line += '\\';
  Paths().MediaFolder = line;
  return true;
}

void TCustomInstallWizard::LoadPackage(const Callback&, const Callback&, const Callback& onCloseLoading) {
  if (onCloseLoading) onCloseLoading();
}

}  // namespace anz
