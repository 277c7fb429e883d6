// The uninstall recorder: every folder, file, registry entry and shortcut the
// installation creates is reported here; at the end it writes the Uninstall
// registry key and the uninstall data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uninstall/UninstallData.h"

namespace anz {

// What the Uninstall registry key shows for the product.
struct UninstallKeyValues {
  std::string UninstallerPath;
  std::string ProductName;
  std::string InstallFolder;
  std::string ProductGuid;
  std::string AuthorName;
  std::string AuthorWebsite;
  std::string ProductVersion;
  std::int64_t InstalledBytes = 0;  // the product files' sizes: "EstimatedSize"
};

// "EstimatedSize": kilobytes, rounded up, at most what a DWORD holds.
std::uint32_t EstimatedSizeKb(std::int64_t bytes);

// Key path of the product's entry below ProductRoot() (HKEY_LOCAL_MACHINE,
// or HKEY_CURRENT_USER for a per-user install).
std::string UninstallKeyPath(const std::string& productGuid);

class TCustomUnsLib {
 public:
  TCustomUnsLib() = default;
  virtual ~TCustomUnsLib();
  TCustomUnsLib(const TCustomUnsLib&) = delete;
  TCustomUnsLib& operator=(const TCustomUnsLib&) = delete;

  // Creates the missing folders of `path`, recording each one it had to
  // create, outermost first. The first piece (a drive) is never tested.
  void AddFolderChain(const std::string& path);
  void AddFile(const std::string& path, std::uint16_t flags, std::uint8_t kind);
  void AddRegistryEntry(const std::string& keyPath, const std::string& valueName);
  void SetLanguageText(const std::string& text) { data_.LanguageText = text; }

  // Stores the product name and identifier in the header, then writes the
  // seven values of the product's Uninstall key (created when missing),
  // "QuietUninstallString" (the uninstaller's command line with "/S") and
  // what software management reads besides: "InstallLocation",
  // "EstimatedSize", "NoModify" and "NoRepair".
  // Returns false when the product identifier cannot name a key of its own
  // below "Uninstall" (empty, or holding a backslash) or the key cannot be
  // opened: then nothing is written.
  // A write the registry refuses throws Error.
  bool WriteUninstallKey(const UninstallKeyValues& values);

  // Writes the data file, replacing an existing one. Throws
  // Error when the file cannot be written.
  void SaveToFile(const std::string& path);

  void ClearFileEntries() { data_.FileEntries.clear(); }
  void ClearRegistryEntries() { data_.RegistryEntries.clear(); }

  const std::vector<TUNS_FILE_DATA>& FileEntries() const { return data_.FileEntries; }
  const std::vector<TUNS_REG_DATA>& RegistryEntries() const { return data_.RegistryEntries; }
  const UninstallHeader& Header() const { return data_.Header; }
  const std::string& LanguageText() const { return data_.LanguageText; }

 private:
  UninstallData data_;
};

class TUnsLib : public TCustomUnsLib {
 public:
  TUnsLib() = default;
  ~TUnsLib() override = default;
};

}  // namespace anz
