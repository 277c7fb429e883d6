#include <gtest/gtest.h>

#include "config/CompileInfo.h"
#include "engine/InstallParms.h"
#include "engine/VirtualFolder.h"

namespace anz {
namespace {

const MapEnvironment kEnvironment({
    {"PROGRAMFILES", "C:\\Program Files"},
    {"WINDIR", "C:\\WINDOWS"},
    {"APPDATA", "C:\\Users\\u\\AppData\\Roaming\\"},
    {"ALLUSERSPROFILE", "C:\\ProgramData"},
    {"TEMP", "C:\\Temp"},
    {"USERPROFILE", "C:\\Users\\u"},
    {"SYSTEMDRIVE", "C:"},
    {"SYSTEMROOT", "C:\\WINDOWS\\"},
});
const std::string kInstallFolder = "D:\\Apps\\Demo";

TEST(ResolveVirtualFolder, EveryRootAndFallback) {
  struct Case { const char* text; const char* expected; };
  const Case cases[] = {
      {"操作系统\\默认安装文件夹", "D:\\Apps\\Demo"},
      {"操作系统\\默认安装文件夹\\", "D:\\Apps\\Demo\\"},
      {"操作系统\\默认安装文件夹\\bin", "D:\\Apps\\Demo\\bin"},
      {"操作系统\\Program Files\\Common", "C:\\Program Files\\Common"},
      {"操作系统\\Program Files (x86)\\X", "C:\\Program Files\\ (x86)\\X"},
      {"操作系统\\PROGRAM FILES\\X", "C:\\Program Files\\X"},
      {"操作系统\\Windows\\system32", "C:\\WINDOWS\\system32"},
      {"操作系统\\WindowsApps", "C:\\WINDOWS\\Apps"},
      {"操作系统\\Documents and Settings\\登录用户\\Local Settings\\Application Data\\Demo",
       "C:\\Users\\u\\AppData\\Roaming\\Demo"},
      {"操作系统\\Documents and Settings\\All Users\\Start", "C:\\ProgramData\\Start"},
      {"指定安装位置\\D:\\Games", "D:\\Games"},
      {"操作系统\\Documents and Settings\\登录用户\\Local Settings\\Temp\\x", "C:\\Temp\\x"},
      // Fallback A, and fallback B for anything else under the system root.
      {"操作系统\\Documents and Settings\\登录用户\\My Documents", "C:\\Users\\u\\My Documents"},
      {"操作系统\\Documents and Settings\\登录用户", "C:\\Users\\u"},
      {"操作系统\\Fonts", "C:\\Fonts"},
      {"操作系统", "C:"},
      // No known root.
      {"D:\\Games\\X", "D:\\Games\\X"},
      {"其它\\操作系统\\X", "其它\\操作系统\\X"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveVirtualFolder(c.text, kInstallFolder, kEnvironment), c.expected) << c.text;
  }
}

TEST(ResolveVirtualFolder, UnsetVariableLeavesTheRest) {
  const MapEnvironment empty;
  EXPECT_EQ(ResolveVirtualFolder("操作系统\\Windows\\Fonts", kInstallFolder, empty), "\\Fonts");
  EXPECT_EQ(ResolveVirtualFolder("操作系统\\Fonts", kInstallFolder, empty), "\\Fonts");
  EXPECT_EQ(ResolveVirtualFolder("操作系统\\Documents and Settings\\登录用户\\Desk", kInstallFolder,
                                 empty),
            "\\Desk");
  EXPECT_EQ(ResolveVirtualFolder("操作系统\\默认安装文件夹\\bin", "", empty), "\\bin");
}

TEST(ExpandFolderMacro, ReplacesOnlyTheFirstMacro) {
  struct Case { const char* text; const char* expected; };
  const Case cases[] = {
      {"[安装文件夹]\\a.exe", "D:\\Apps\\Demo\\a.exe"},
      {"\"[安装文件夹]\\a.exe\" [安装文件夹]", "\"D:\\Apps\\Demo\\a.exe\" [安装文件夹]"},
      {"[Windwos]\\x;[安装文件夹]", "[Windwos]\\x;D:\\Apps\\Demo"},
      {"[Windwos]\\system32", "C:\\WINDOWS\\system32"},
      {"pre [windwos] [WINDWOS]", "pre C:\\WINDOWS [WINDWOS]"},
      {"[Windows]\\x", "[Windows]\\x"},
      {"plain text", "plain text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandFolderMacro(c.text, kInstallFolder, kEnvironment), c.expected) << c.text;
  }
  const MapEnvironment noSlash(std::map<std::string, std::string>{{"SYSTEMROOT", "C:\\WINNT"}});
  EXPECT_EQ(ExpandFolderMacro("[Windwos]\\system32", kInstallFolder, noSlash),
            "C:\\WINNT\\system32");
}

// Answers every accessor FillInstallParms reads and records the order of the
// reads.
struct RecordingConfig {
  mutable std::vector<std::string> Reads;
  std::string LaunchApplication = "启动, \"C:\\A\\a.exe\"";
  std::string StartPage;
  std::string Readme = "Readme, r.txt";

  std::string Read(const char* name, std::string value) const {
    Reads.push_back(name);
    return value;
  }
  bool Flag(const char* name, bool value) const {
    Reads.push_back(name);
    return value;
  }
  std::string GetBackgroundMusic() const { return Read("GetBackgroundMusic", "m.mp3"); }
  std::string GetStartMenuFolderName() const { return Read("GetStartMenuFolderName", "Demo"); }
  std::string GetComponentNames() const { return Read("GetComponentNames", "a,\"b c\""); }
  std::string GetDefaultInstallPath() const {
    return Read("GetDefaultInstallPath", "C:\\Program Files\\Demo");
  }
  bool IsCreateDesktopShortcut() const { return Flag("IsCreateDesktopShortcut", true); }
  bool IsCreateQuickLaunchShortcut() const { return Flag("IsCreateQuickLaunchShortcut", false); }
  std::string GetLaunchApplication() const { return Read("GetLaunchApplication", LaunchApplication); }
  std::string GetStartPage() const { return Read("GetStartPage", StartPage); }
  std::string GetReadmeFile() const { return Read("GetReadmeFile", Readme); }
  std::string GetUninstallerName() const { return Read("GetUninstallerName", "卸载 Demo"); }
  std::string GetUninstallerFolder() const {
    return Read("GetUninstallerFolder", "操作系统\\默认安装文件夹");
  }
  std::string GetUninstallerShortcutPlace() const {
    return Read("GetUninstallerShortcutPlace", "开始菜单\\Demo");
  }
  bool IsRebootAfterInstall() const { return Flag("IsRebootAfterInstall", true); }
  std::string GetMessageBeforeInstall() const { return Read("GetMessageBeforeInstall", "before"); }
  std::string GetMessageAfterInstall() const { return Read("GetMessageAfterInstall", "after"); }
  std::string GetWebLinkAfterInstall() const { return Read("GetWebLinkAfterInstall", "http://x"); }
  std::int64_t GetFilesTotalSize() const {
    Reads.push_back("GetFilesTotalSize");
    return 5000000000LL;
  }
};

TEST(FillInstallParms, FillsEveryFieldInOrder) {
  RecordingConfig config;
  TINSTALL_PROCESS_PARMS parms;
  parms.SpareByte = 7;
  FillInstallParms(config, parms, [&] {
    config.Reads.push_back("RegistryDefaultPath");
    return std::string();
  });
  EXPECT_EQ(config.Reads,
            (std::vector<std::string>{
                "GetBackgroundMusic", "GetStartMenuFolderName", "GetComponentNames",
                "GetDefaultInstallPath", "IsCreateDesktopShortcut", "IsCreateQuickLaunchShortcut",
                "GetLaunchApplication", "GetStartPage", "GetReadmeFile", "GetUninstallerName",
                "GetUninstallerFolder", "GetUninstallerShortcutPlace", "IsRebootAfterInstall",
                "GetMessageBeforeInstall", "GetMessageAfterInstall", "GetWebLinkAfterInstall",
                "GetFilesTotalSize", "RegistryDefaultPath"}));
  EXPECT_EQ(parms.SpareByte, 0);
  EXPECT_EQ(parms.MusicFile, "m.mp3");
  EXPECT_EQ(parms.StartMenuFolder, "Demo");
  EXPECT_EQ(parms.Components, "a,\"b c\"");
  EXPECT_EQ(parms.InstallFolder, "C:\\Program Files\\Demo");
  EXPECT_EQ(parms.CreateStartMenu, 1);
  EXPECT_EQ(parms.CreateDesktopShortcut, 1);
  EXPECT_EQ(parms.CreateQuickLaunch, 0);
  EXPECT_EQ(parms.RunApplication, 1);
  EXPECT_EQ(parms.ApplicationAction, config.LaunchApplication);
  EXPECT_EQ(parms.SetHomePage, 0);
  EXPECT_EQ(parms.HomePageAction, "");
  EXPECT_EQ(parms.OpenReadme, 1);
  EXPECT_EQ(parms.ReadmeAction, "Readme, r.txt");
  EXPECT_EQ(parms.UninstallerName, "卸载 Demo");
  EXPECT_EQ(parms.UninstallerFolder, "操作系统\\默认安装文件夹");
  EXPECT_EQ(parms.UninstallerShortcutFolder, "开始菜单\\Demo");
  EXPECT_EQ(parms.RebootAfter, 1);
  EXPECT_EQ(parms.MessageBefore, "before");
  EXPECT_EQ(parms.MessageAfter, "after");
  EXPECT_EQ(parms.WebLinkAfter, "http://x");
  EXPECT_EQ(parms.TotalSize, 5000000000LL);
}

TEST(FillInstallParms, RegistryFolderReplacesTheDefault) {
  RecordingConfig config;
  config.LaunchApplication.clear();
  config.StartPage = "Home, http://example.com";
  TINSTALL_PROCESS_PARMS parms;
  FillInstallParms(config, parms, [] { return std::string("E:\\Old\\Demo"); });
  EXPECT_EQ(parms.InstallFolder, "E:\\Old\\Demo");
  EXPECT_EQ(parms.RunApplication, 0);
  EXPECT_EQ(parms.SetHomePage, 1);
}

TEST(FillInstallParms, FromTheConfiguration) {
  TCompileInfo config;
  config.SectionItems() = {
      {"", 0, "产品名称", "演示"},
      {"", 0, "背景音乐", "C:\\Temp\\m.mid"},
      {"开始菜单文件夹", 1, "默认文件夹名", "%产品名称%"},
      {"安装文件夹", 1, "默认安装路径", "D:\\\\Apps\\%产品名称%\\"},
      {"附加任务", 1, "创建桌面快捷方式", "是"},
      {"附加任务", 1, "创建快速启动栏快捷方式", "是 "},
      {"安装结束", 1, "设置默认主页", "主页, http://example.com"},
      {"Compile", 2, "卸载程序名称", "卸载 %产品名称%"},
      {"", 0, "完成后，重启操作系统", "否"},
  };
  TCOMPILE_COMPONENT_DATA component;
  component.Name = "运行库 2";
  config.ComponentItems() = {component, component};
  config.ComponentItems()[0].Name = "a";
  TCOMPILE_FILE_DATA file;
  file.Size = 100;
  TCOMPILE_FILE_DATA folder;
  folder.Kind = kProductFolder;
  folder.Size = -1;
  config.FileItems() = {file, folder, file};

  TINSTALL_PROCESS_PARMS parms;
  FillInstallParms(config, parms, nullptr);
  EXPECT_EQ(parms.MusicFile, "C:\\Temp\\m.mid");
  EXPECT_EQ(parms.StartMenuFolder, "演示");
  EXPECT_EQ(parms.Components, "a,\"运行库 2\"");
  EXPECT_EQ(parms.InstallFolder, "D:\\Apps\\演示");
  EXPECT_EQ(parms.CreateStartMenu, 1);
  EXPECT_EQ(parms.CreateDesktopShortcut, 1);
  EXPECT_EQ(parms.CreateQuickLaunch, 0);
  EXPECT_EQ(parms.RunApplication, 0);
  EXPECT_EQ(parms.SetHomePage, 1);
  EXPECT_EQ(parms.HomePageAction, "主页, http://example.com");
  EXPECT_EQ(parms.UninstallerName, "卸载 演示");
  EXPECT_EQ(parms.RebootAfter, 0);
  EXPECT_EQ(parms.TotalSize, 200);
}

}  // namespace
}  // namespace anz
