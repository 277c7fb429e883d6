// Section and key names of the settings catalogue, exactly as the builder
// stores them (GBK: the sources are compiled with -fexec-charset=GBK).
#pragma once

#include <array>
#include <string_view>

namespace anz::setting {

// Sections. General settings have the empty section.
inline constexpr std::string_view kGeneral = "";
inline constexpr std::string_view kCompile = "Compile";

// Page sections, in the wizard's fixed page order.
inline constexpr std::string_view kWelcomePage = "欢迎页面";
inline constexpr std::string_view kAgreementPage = "安装协议";
inline constexpr std::string_view kReadmePage = "软件使用说明";
inline constexpr std::string_view kStartMenuPage = "开始菜单文件夹";
inline constexpr std::string_view kComponentPage = "安装组件包";
inline constexpr std::string_view kInstallFolderPage = "安装文件夹";
inline constexpr std::string_view kTasksPage = "附加任务";
inline constexpr std::string_view kReadyPage = "确认安装";
inline constexpr std::string_view kProgressPage = "安装进程";
inline constexpr std::string_view kFinishPage = "安装结束";
inline constexpr std::array<std::string_view, 10> kPageSections = {
    kWelcomePage, kAgreementPage, kReadmePage,   kStartMenuPage, kComponentPage,
    kInstallFolderPage, kTasksPage, kReadyPage, kProgressPage,  kFinishPage};

// Flag values.
inline constexpr std::string_view kYes = "是";
inline constexpr std::string_view kEnabled = "启用";

// The product-name macro.
inline constexpr std::string_view kProductNameMacro = "%产品名称%";

// General settings.
inline constexpr std::string_view kProductName = "产品名称";
inline constexpr std::string_view kProductVersion = "产品版本号";
inline constexpr std::string_view kAuthorName = "作者名称";
inline constexpr std::string_view kAuthorWebsite = "作者网站";
inline constexpr std::string_view kShowLoadingProgress = "显示加载进度";
inline constexpr std::string_view kBackgroundImage = "背景图片";
inline constexpr std::string_view kBackgroundMusic = "背景音乐";
inline constexpr std::string_view kMessageBeforeInstall = "安装前，弹出信息提示";
inline constexpr std::string_view kRebootAfterInstall = "完成后，重启操作系统";
inline constexpr std::string_view kMessageAfterInstall = "完成后，弹出提示信息";
inline constexpr std::string_view kWebLinkAfterInstall = "完成后，弹出网页链接";

// Page settings.
inline constexpr std::string_view kPicture = "图片";  // in every page section
inline constexpr std::string_view kCompanyName = "公司名称";
inline constexpr std::string_view kWebLink = "网址链接";
inline constexpr std::string_view kAgreementFile = "协议文件";
inline constexpr std::string_view kReadmeDocument = "说明文件";
inline constexpr std::string_view kStartMenuFolderName = "默认文件夹名";
inline constexpr std::string_view kAllowFolderNameChange = "允许用户修改文件夹名称";
inline constexpr std::string_view kShowUserOptions = "显示用户设置选项";
inline constexpr std::string_view kDefaultInstallPath = "默认安装路径";
inline constexpr std::string_view kAllowInstallPathChange = "允许用户修改安装路径";
inline constexpr std::string_view kLocateInstallPath = "自动定位默认安装路径";
inline constexpr std::string_view kDesktopShortcut = "创建桌面快捷方式";
inline constexpr std::string_view kQuickLaunchShortcut = "创建快速启动栏快捷方式";
inline constexpr std::string_view kShowInstallDetails = "显示安装详细信息";
inline constexpr std::string_view kLaunchApplication = "启动应用程序";
inline constexpr std::string_view kStartPage = "设置默认主页";
inline constexpr std::string_view kReadmeFile = "启动Readme文件";

// Builder settings (section "Compile").
inline constexpr std::string_view kUninstaller = "卸载程序";
inline constexpr std::string_view kUninstallerName = "卸载程序名称";
inline constexpr std::string_view kUninstallerFolder = "卸载程序存放位置";
// What an enabled uninstaller whose name or folder is empty gets instead
// (setup-build fills them in; Setup.exe takes them for a package from
// elsewhere): the name the examples use, and the install folder.
inline constexpr std::string_view kDefaultUninstallerName = "卸载 %产品名称%";
inline constexpr std::string_view kDefaultUninstallerFolder = "操作系统\\默认安装文件夹";
inline constexpr std::string_view kUninstallerShortcutPlace = "卸载程序快捷方式存放位置";
inline constexpr std::string_view kLanguagePacks = "多语言包";
// "machine" (or absent), "user" or "either": for whom the product installs.
// Runtimes that do not know it install for the machine.
inline constexpr std::string_view kInstallScope = "安装范围";

// The language used when the configuration names none.
inline constexpr std::string_view kDefaultLanguageName = "中文简体";

}  // namespace anz::setting
