// The named accessors of the settings catalogue.
#include <array>
#include <limits>
#include <utility>

#include "config/CommaList.h"
#include "config/CompileInfo.h"
#include "config/SettingNames.h"

namespace anz {

using namespace setting;

namespace {

// The product-name macro, applied only when it is the whole value.
std::string WholeValueMacro(const std::string& value, const std::string& productName) {
  return value == kProductNameMacro ? productName : value;
}

// Sizes of a damaged stream may be anything: the sum saturates instead of
// overflowing.
std::int64_t AddSize(std::int64_t total, std::int64_t size) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(total, size, &sum)) return sum;
  return size > 0 ? std::numeric_limits<std::int64_t>::max()
                  : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

std::string TCompileInfo::GetProductName() const { return GetValue(kGeneral, kProductName); }
std::string TCompileInfo::GetProductVersion() const { return GetValue(kGeneral, kProductVersion); }
std::string TCompileInfo::GetAuthorName() const { return GetValue(kGeneral, kAuthorName); }
std::string TCompileInfo::GetAuthorWebsite() const { return GetValue(kGeneral, kAuthorWebsite); }
std::string TCompileInfo::GetBackgroundImage() const { return GetValue(kGeneral, kBackgroundImage); }
std::string TCompileInfo::GetBackgroundMusic() const { return GetValue(kGeneral, kBackgroundMusic); }

std::string TCompileInfo::GetMessageBeforeInstall() const {
  return GetValue(kGeneral, kMessageBeforeInstall);
}
std::string TCompileInfo::GetMessageAfterInstall() const {
  return GetValue(kGeneral, kMessageAfterInstall);
}
std::string TCompileInfo::GetWebLinkAfterInstall() const {
  return GetValue(kGeneral, kWebLinkAfterInstall);
}
bool TCompileInfo::IsRebootAfterInstall() const {
  return GetValue(kGeneral, kRebootAfterInstall) == kYes;
}
bool TCompileInfo::IsShowLoadingProgress() const {
  return GetValue(kGeneral, kShowLoadingProgress) == kYes;
}

std::string TCompileInfo::GetDefaultInstallPath() const {
  return GetDefaultInstallPath(SystemEnvironment);
}

// Each backslash-separated segment that as a whole is one of the macros is
// replaced; a macro inside a longer segment stays literal text.
std::string TCompileInfo::GetDefaultInstallPath(const EnvironmentLookup& environment) const {
  static const std::array<std::string_view, 3> kEnvironmentMacros = {
      "%PROGRAMFILES%", "%WINDIR%", "%SYSTEMDRIVE%"};
  const std::string value = GetValue(kInstallFolderPage, kDefaultInstallPath);
  TextList segments;
  SplitText(value, "\\", segments);
  for (std::string& segment : segments) {
    if (SameText(segment, kProductNameMacro)) {
      segment = GetProductName();
      continue;
    }
    for (std::string_view macro : kEnvironmentMacros) {
      if (SameText(segment, macro)) {
        segment = environment(std::string(macro.substr(1, macro.size() - 2)));
        break;
      }
    }
  }
  // Doubled backslashes collapse, except the two that begin a share's
  // name ("\\server\share"), which would otherwise become a relative path.
  return (value.starts_with("\\\\") ? "\\\\" : "") + JoinWithBackslash(segments);
}

TCOMPILE_INSSEARCH_PARMS TCompileInfo::GetInstallSearchParms() const {
  return ReadInstallSearchParms(GetValue(kInstallFolderPage, kLocateInstallPath));
}

std::string TCompileInfo::GetStartMenuFolderName() const {
  return WholeValueMacro(GetValue(kStartMenuPage, kStartMenuFolderName), GetProductName());
}

bool TCompileInfo::IsCreateDesktopShortcut() const {
  return GetValue(kTasksPage, kDesktopShortcut) == kYes;
}
bool TCompileInfo::IsCreateQuickLaunchShortcut() const {
  return GetValue(kTasksPage, kQuickLaunchShortcut) == kYes;
}

std::string TCompileInfo::GetLaunchApplication() const {
  return GetValue(kFinishPage, kLaunchApplication);
}
std::string TCompileInfo::GetStartPage() const { return GetValue(kFinishPage, kStartPage); }
std::string TCompileInfo::GetReadmeFile() const { return GetValue(kFinishPage, kReadmeFile); }

bool TCompileInfo::IsUninstallerEnabled() const {
  return GetValue(kCompile, kUninstaller) == kEnabled;
}
std::string TCompileInfo::GetUninstallerName() const {
  return ReplacePlaceholder(GetValue(kCompile, kUninstallerName), kProductNameMacro,
                            GetProductName());
}
std::string TCompileInfo::GetUninstallerFolder() const {
  return GetValue(kCompile, kUninstallerFolder);
}
TCompileInfo::UninstallerPlace TCompileInfo::GetUninstallerPlace() const {
  UninstallerPlace place{GetUninstallerName(), GetUninstallerFolder()};
  if (place.Name.empty()) {
    place.Name = ReplacePlaceholder(kDefaultUninstallerName, kProductNameMacro, GetProductName());
    place.NameDefaulted = true;
  }
  if (place.Folder.empty()) {
    place.Folder = std::string(kDefaultUninstallerFolder);
    place.FolderDefaulted = true;
  }
  return place;
}
std::string TCompileInfo::GetUninstallerShortcutPlace() const {
  return ReplacePlaceholder(GetValue(kCompile, kUninstallerShortcutPlace), kProductNameMacro,
                            GetProductName());
}

std::string TCompileInfo::GetDefaultLanguage() const {
  const std::string value = GetValue(kCompile, kLanguagePacks);
  if (value.empty()) return std::string(kDefaultLanguageName);
  const TextList languages = ReadCommaList(value);
  return languages.empty() ? std::string() : languages.front();
}

// A byte compare is right here: a comma is never the trail byte of a GBK character.
bool TCompileInfo::HasLanguageChoice() const {
  return GetValue(kCompile, kLanguagePacks).find(',') != std::string::npos;
}

std::string TCompileInfo::GetLanguageFile() const {
  for (const TCOMPILE_FILE_DATA& item : fileItems_)
    if (item.Kind == kLanguageFile) return item.Path;
  return {};
}

void TCompileInfo::GetEnabledPages(TextList& pages) const {
  pages.clear();
  for (const TCOMPILE_INFO_DATA& item : sectionItems_)
    if (item.Kind == kPageMarker) pages.push_back(item.Section);
}

bool TCompileInfo::HasWizardPages() const {
  for (const TCOMPILE_INFO_DATA& item : sectionItems_)
    if (item.Kind == kPageMarker) return true;
  return false;
}

std::int64_t TCompileInfo::GetFilesTotalSize() const {
  std::int64_t total = 0;
  for (const TCOMPILE_FILE_DATA& item : fileItems_)
    if (item.Kind == kProductFile) total = AddSize(total, item.Size);
  return total;
}

std::int64_t TCompileInfo::GetSupportFilesTotalSize() const {
  std::int64_t total = 0;
  for (const TCOMPILE_FILE_DATA& item : fileItems_)
    if (item.Kind == kSupportFile || item.Kind == kComponentFile || item.Kind == kLanguageFile)
      total = AddSize(total, item.Size);
  return total;
}

std::string TCompileInfo::GetComponentNames() const {
  TextList names;
  for (const TCOMPILE_COMPONENT_DATA& item : componentItems_) names.push_back(item.Name);
  return WriteCommaList(names);
}

std::string TCompileInfo::SecondItemOf(std::string_view value) {
  const TextList items = ReadCommaList(value);
  return items.size() < 2 ? std::string() : items[1];
}

}  // namespace anz
