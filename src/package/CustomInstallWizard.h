// The package reader: finds the package (media file, "MEDIA" resource or the
// executable itself), reads its trailer and header block, and keeps the
// state that streaming and installation share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "package/format/PackageTrailer.h"

namespace anz {

// Process-wide values set by start-up.
struct ProcessPaths {
  std::string ExePath;      // full path of the running executable
  std::string ExeFolder;    // its folder, with a trailing backslash
  std::string MediaFolder;  // folder holding "_Setup.dat" on the media, trailing backslash
};
ProcessPaths& Paths();

class TCustomInstallWizard {
 public:
  using Callback = std::function<void()>;

  TCustomInstallWizard();
  virtual ~TCustomInstallWizard();
  TCustomInstallWizard(const TCustomInstallWizard&) = delete;
  TCustomInstallWizard& operator=(const TCustomInstallWizard&) = delete;

  virtual void LoadPackage(const Callback& onChooseLanguage, const Callback& onShowLoading,
                           const Callback& onCloseLoading);

  // "_Setup.dat" lies beside the executable.
  bool HasMediaPackage() const;
  // Reads the ResumeFile (ExePath + ".bpt") into MediaFolder; false when absent.
  bool ReadMediaFolder();

  std::uint32_t PackageMarker() const { return trailer_.PackageMarker; }
  const PackageTrailer& Trailer() const { return trailer_; }

 protected:
  PackageTrailer trailer_;
};

}  // namespace anz
