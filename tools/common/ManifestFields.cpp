/*
 * Holds the fixed tables that tie the manifest's names to those of the compiled configuration:
 * plain settings, wizard pages and file flags. Nothing is computed here. The arrays are built at
 * compile time, and three functions hand them out as read-only spans. Because one row serves both
 * directions, changing a name, form or position affects the writing of a package as well as its
 * reading back.
 */
#include "common/ManifestFields.h"

#include <array>

#include "config/Records.h"
#include "config/SettingNames.h"

namespace anz::tools {

namespace s = anz::setting;
using F = FieldForm;

namespace {

// A row reads: manifest table, key, section, setting name, kind, form. Take "editable" in
// "page.install_folder": true becomes "是" under kAllowInstallPathChange in the section
// kInstallFolderPage, kind 1. The kind goes with the section: 0 for kGeneral, 1 for the page
// sections, 2 for kCompile. A key alone does not identify a row, since "picture" occurs for each
// page and "name" in two tables; a search needs table and key, or section and setting name on the
// way back. The row order is the order of writing, so a page's rows must stay together.
constexpr std::array kFields = {
    ManifestField{"product", "name", s::kGeneral, s::kProductName, 0, F::Text},
    ManifestField{"product", "version", s::kGeneral, s::kProductVersion, 0, F::Text},
    ManifestField{"product", "file_version", s::kGeneral, "文件版本号", 0, F::Text},
    ManifestField{"product", "author", s::kGeneral, s::kAuthorName, 0, F::Text},
    ManifestField{"product", "website", s::kGeneral, s::kAuthorWebsite, 0, F::Text},
    ManifestField{"setup", "loading_progress", s::kGeneral, s::kShowLoadingProgress, 0, F::YesFlag},
    ManifestField{"setup", "background_picture", s::kGeneral, s::kBackgroundImage, 0, F::File},
    ManifestField{"setup", "background_music", s::kGeneral, s::kBackgroundMusic, 0, F::File},
    ManifestField{"setup", "message_before_install", s::kGeneral, s::kMessageBeforeInstall, 0, F::Text},
    ManifestField{"setup", "reboot_after_install", s::kGeneral, s::kRebootAfterInstall, 0, F::YesFlag},
    ManifestField{"setup", "message_after_install", s::kGeneral, s::kMessageAfterInstall, 0, F::Text},
    ManifestField{"setup", "web_link_after_install", s::kGeneral, s::kWebLinkAfterInstall, 0, F::Text},

    ManifestField{"page.welcome", "picture", s::kWelcomePage, s::kPicture, 1, F::File},
    ManifestField{"page.welcome", "company", s::kWelcomePage, s::kCompanyName, 1, F::Text},
    ManifestField{"page.welcome", "link", s::kWelcomePage, s::kWebLink, 1, F::Text},
    ManifestField{"page.agreement", "picture", s::kAgreementPage, s::kPicture, 1, F::File},
    ManifestField{"page.agreement", "document", s::kAgreementPage, s::kAgreementFile, 1, F::File},
    ManifestField{"page.readme", "picture", s::kReadmePage, s::kPicture, 1, F::File},
    ManifestField{"page.readme", "document", s::kReadmePage, s::kReadmeDocument, 1, F::File},
    ManifestField{"page.start_menu", "picture", s::kStartMenuPage, s::kPicture, 1, F::File},
    ManifestField{"page.start_menu", "folder", s::kStartMenuPage, s::kStartMenuFolderName, 1, F::Text},
    ManifestField{"page.start_menu", "editable", s::kStartMenuPage, s::kAllowFolderNameChange, 1, F::YesFlag},
    ManifestField{"page.start_menu", "show_options", s::kStartMenuPage, s::kShowUserOptions, 1, F::YesFlag},
    ManifestField{"page.components", "picture", s::kComponentPage, s::kPicture, 1, F::File},
    ManifestField{"page.install_folder", "picture", s::kInstallFolderPage, s::kPicture, 1, F::File},
    ManifestField{"page.install_folder", "default", s::kInstallFolderPage, s::kDefaultInstallPath, 1, F::Text},
    ManifestField{"page.install_folder", "editable", s::kInstallFolderPage, s::kAllowInstallPathChange, 1, F::YesFlag},
    ManifestField{"page.install_folder", "search", s::kInstallFolderPage, s::kLocateInstallPath, 1, F::Search},
    ManifestField{"page.tasks", "picture", s::kTasksPage, s::kPicture, 1, F::File},
    ManifestField{"page.tasks", "desktop_shortcut", s::kTasksPage, s::kDesktopShortcut, 1, F::YesFlag},
    ManifestField{"page.tasks", "quick_launch_shortcut", s::kTasksPage, s::kQuickLaunchShortcut, 1, F::YesFlag},
    ManifestField{"page.ready", "picture", s::kReadyPage, s::kPicture, 1, F::File},
    ManifestField{"page.progress", "picture", s::kProgressPage, s::kPicture, 1, F::File},
    ManifestField{"page.progress", "details", s::kProgressPage, s::kShowInstallDetails, 1, F::EnableFlag},
    ManifestField{"page.finish", "picture", s::kFinishPage, s::kPicture, 1, F::File},
    ManifestField{"page.finish", "launch", s::kFinishPage, s::kLaunchApplication, 1, F::CaptionFile},
    ManifestField{"page.finish", "start_page", s::kFinishPage, s::kStartPage, 1, F::CaptionUrl},
    ManifestField{"page.finish", "readme", s::kFinishPage, s::kReadmeFile, 1, F::CaptionFile},

    ManifestField{"uninstaller", "enabled", s::kCompile, s::kUninstaller, 2, F::EnableFlag},
    ManifestField{"uninstaller", "name", s::kCompile, s::kUninstallerName, 2, F::Text},
    ManifestField{"uninstaller", "folder", s::kCompile, s::kUninstallerFolder, 2, F::Text},
    ManifestField{"uninstaller", "shortcut", s::kCompile, s::kUninstallerShortcutPlace, 2, F::Text},
    ManifestField{"uninstaller", "icon", s::kCompile, "卸载程序图标", 2, F::File},
    ManifestField{"languages", "names", s::kCompile, s::kLanguagePacks, 2, F::LanguageNames},
    ManifestField{"build", "setup_icon", s::kCompile, "安装程序图标", 2, F::File},
    ManifestField{"build", "compression", s::kCompile, "压缩模式", 2, F::Compression},
    ManifestField{"build", "scope", s::kCompile, s::kInstallScope, 2, F::Text},
};

// Each id is the part after "page." in the table names of kFields, and the section constants are
// the same ones, so a page renamed here must be renamed there too. "welcome" belongs to the rows
// of "page.welcome". The pages stand in the same order in both arrays.
constexpr std::array kPages = {
    PageName{"welcome", s::kWelcomePage},
    PageName{"agreement", s::kAgreementPage},
    PageName{"readme", s::kReadmePage},
    PageName{"start_menu", s::kStartMenuPage},
    PageName{"components", s::kComponentPage},
    PageName{"install_folder", s::kInstallFolderPage},
    PageName{"tasks", s::kTasksPage},
    PageName{"ready", s::kReadyPage},
    PageName{"progress", s::kProgressPage},
    PageName{"finish", s::kFinishPage},
};

// Ties a manifest word to one flag constant. The two do not match word for word
// ("open_after_install" stands for kFlagOpenAfterCopy), so the row is the only link between them.
// The braces forbid narrowing: a constant that does not fit the 16 bits of FlagName::bit stops the
// compilation.
constexpr std::array kFlags = {
    FlagName{"run_key", kFlagRunKey},
    FlagName{"overwrite", kFlagOverwrite},
    FlagName{"register_server", kFlagRegisterServer},
    FlagName{"install_service", kFlagInstallService},
    FlagName{"open_after_install", kFlagOpenAfterCopy},
    FlagName{"read_only", kFlagReadOnly},
    FlagName{"hidden", kFlagHidden},
    FlagName{"registry_script", kFlagRegistryScript},
};

}  // namespace

// The span points at a static array, so callers may keep it for the whole run. Its length follows
// the number of rows; a new row needs no count changed here.
std::span<const ManifestField> ManifestFields() { return kFields; }
// The position in this span is the page's place in the wizard, so callers can rely on the index as
// well as on the names.
std::span<const PageName> PageNames() { return kPages; }
// Serves both directions: find the name to get its bit, or test each bit in turn to list the names
// of a stored value.
std::span<const FlagName> FileFlagNames() { return kFlags; }

}  // namespace anz::tools
