// The parsed configuration: the header, the five item lists, the generic
// (section, key) lookup and the named accessors of the settings catalogue.
// Lists keep stream order; every lookup is a linear scan, the first match wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigHeader.h"
#include "config/InstallSearchParms.h"
#include "config/Records.h"
#include "base/ByteIo.h"
#include "text/GbkText.h"

namespace anz {

// Looks up an environment variable by name; an unset variable gives "".
// Names and values are GBK.
using EnvironmentLookup = std::function<std::string(const std::string&)>;

// The process environment, converted to GBK.
std::string SystemEnvironment(const std::string& name);

class TCompileInfo {
 public:
  // Parses a whole configuration stream, replacing what the object held.
  // Throws FormatError naming the problem when a count, position or string
  // length runs past the buffer or is negative; the object is then unchanged.
  void ParseStream(const std::uint8_t* data, std::size_t size);
  // The header followed by the five lists, in the order section, file,
  // registry, shortcut, component, with counts, positions and byte lengths
  // filled in.
  std::vector<std::uint8_t> WriteStream() const;
  // Empties the five lists; the header stays.
  void ClearItems();

  // The first section item whose Section and Key equal the arguments (ASCII
  // letters folded, every other byte exact); "" when there is none.
  std::string GetValue(std::string_view section, std::string_view key) const;
  // Sets the Value of that same first item; nothing when there is none.
  void SetValue(std::string_view section, std::string_view key, std::string_view value);
  // Every section item whose whole Value equals oldValue (ASCII folded).
  void ReplaceValues(std::string_view oldValue, std::string_view newValue);
  // The first component item whose FilePath equals oldPath byte for byte.
  void ReplaceComponentFile(std::string_view oldPath, std::string_view newPath);

  std::string ProductGuid() const;
  void SetProductGuid(const std::string& guid);
  ConfigHeader& Header() { return header_; }
  const ConfigHeader& Header() const { return header_; }

  std::vector<TCOMPILE_INFO_DATA>& SectionItems() { return sectionItems_; }
  const std::vector<TCOMPILE_INFO_DATA>& SectionItems() const { return sectionItems_; }
  std::vector<TCOMPILE_FILE_DATA>& FileItems() { return fileItems_; }
  const std::vector<TCOMPILE_FILE_DATA>& FileItems() const { return fileItems_; }
  std::vector<TCOMPILE_REG_DATA>& RegistryItems() { return registryItems_; }
  const std::vector<TCOMPILE_REG_DATA>& RegistryItems() const { return registryItems_; }
  std::vector<TCOMPILE_SHOTCUT_DATA>& ShortcutItems() { return shortcutItems_; }
  const std::vector<TCOMPILE_SHOTCUT_DATA>& ShortcutItems() const { return shortcutItems_; }
  std::vector<TCOMPILE_COMPONENT_DATA>& ComponentItems() { return componentItems_; }
  const std::vector<TCOMPILE_COMPONENT_DATA>& ComponentItems() const { return componentItems_; }

  // The settings catalogue. Each reads its setting when called; nothing is
  // cached. Flags compare the whole value byte for byte.
  std::string GetProductName() const;
  std::string GetProductVersion() const;
  std::string GetAuthorName() const;
  std::string GetAuthorWebsite() const;
  std::string GetBackgroundImage() const;
  std::string GetBackgroundMusic() const;
  std::string GetMessageBeforeInstall() const;
  std::string GetMessageAfterInstall() const;
  std::string GetWebLinkAfterInstall() const;
  bool IsRebootAfterInstall() const;
  bool IsShowLoadingProgress() const;
  // The default install path with its whole-segment macros (%PROGRAMFILES%,
  // the product-name macro, %WINDIR%, %SYSTEMDRIVE%) expanded, empty
  // segments dropped.
  std::string GetDefaultInstallPath() const;
  std::string GetDefaultInstallPath(const EnvironmentLookup& environment) const;
  TCOMPILE_INSSEARCH_PARMS GetInstallSearchParms() const;
  std::string GetStartMenuFolderName() const;
  bool IsCreateDesktopShortcut() const;
  bool IsCreateQuickLaunchShortcut() const;
  std::string GetLaunchApplication() const;
  std::string GetStartPage() const;
  std::string GetReadmeFile() const;
  bool IsUninstallerEnabled() const;
  std::string GetUninstallerName() const;
  std::string GetUninstallerFolder() const;
  std::string GetUninstallerShortcutPlace() const;
  // The uninstaller's name (macro replaced) and folder as written, each
  // the default above when the configuration leaves it empty.
  struct UninstallerPlace {
    std::string Name;
    std::string Folder;
    bool NameDefaulted = false;
    bool FolderDefaulted = false;
  };
  UninstallerPlace GetUninstallerPlace() const;
  std::string GetDefaultLanguage() const;
  bool HasLanguageChoice() const;
  std::string GetLanguageFile() const;
  // Clears `pages`, then appends the Section of every page marker.
  void GetEnabledPages(TextList& pages) const;
  bool HasWizardPages() const;
  std::int64_t GetFilesTotalSize() const;
  std::int64_t GetSupportFilesTotalSize() const;
  std::string GetComponentNames() const;
  // The second item of `value` read as a comma list; "" when it has fewer.
  static std::string SecondItemOf(std::string_view value);

 private:
  const TCOMPILE_INFO_DATA* FindItem(std::string_view section, std::string_view key) const;

  ConfigHeader header_;
  std::vector<TCOMPILE_INFO_DATA> sectionItems_;
  std::vector<TCOMPILE_FILE_DATA> fileItems_;
  std::vector<TCOMPILE_REG_DATA> registryItems_;
  std::vector<TCOMPILE_SHOTCUT_DATA> shortcutItems_;
  std::vector<TCOMPILE_COMPONENT_DATA> componentItems_;
};

}  // namespace anz
