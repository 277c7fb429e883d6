// The one object start-up creates: the package reader plus the installation
// engine.
#pragma once

#include <windows.h>

#include "package/CustomInstallWizard.h"

namespace anz {

class TInstallWizard : public TCustomInstallWizard {
 public:
  TInstallWizard();
  ~TInstallWizard() override;  // deletes the ResumeFile

  // Copies the executable and the media's "_setup.dat" to the temporary
  // folder, writes the ResumeFile and starts the copy. True when the second
  // copy succeeded.
  bool RelaunchFromTemp();
  // Before Windows 6: shell "Open"; from Windows 6 on: run elevated and wait.
  void OpenOrRunElevated(const std::string& path);

  const OSVERSIONINFOA& OsVersion() const { return osVersion_; }

 private:
  OSVERSIONINFOA osVersion_{};
};

}  // namespace anz
