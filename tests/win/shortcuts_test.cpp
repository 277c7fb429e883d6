#include <gtest/gtest.h>

#include "base/File.h"
#include "engine/Shortcuts.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/Files.h"
#include "text/Encoding.h"
#include "win/TestSupport.h"

namespace anz {
namespace {

struct LinkFields {
  std::string Path, WorkingFolder, Arguments, Description, IconFile;
  int IconIndex = -1;
  int ShowCmd = 0;
};

// The link's fields read back through IShellLinkW.
LinkFields ReadLink(const std::string& linkPath) {
  LinkFields fields;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(GbkToWide(linkPath).c_str(), STGM_READ))) {
    wchar_t text[1024] = {};
    link->GetPath(text, 1024, nullptr, SLGP_RAWPATH);
    fields.Path = WideToGbk(text);
    text[0] = 0;
    link->GetWorkingDirectory(text, 1024);
    fields.WorkingFolder = WideToGbk(text);
    text[0] = 0;
    link->GetArguments(text, 1024);
    fields.Arguments = WideToGbk(text);
    text[0] = 0;
    link->GetDescription(text, 1024);
    fields.Description = WideToGbk(text);
    text[0] = 0;
    link->GetIconLocation(text, 1024, &fields.IconIndex);
    fields.IconFile = WideToGbk(text);
    link->GetShowCmd(&fields.ShowCmd);
  }
  if (file) file->Release();
  if (link) link->Release();
  CoUninitialize();
  return fields;
}

class Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    bases.Programs = temp.Path() + "\\Programs";
    bases.Desktop = temp.Path() + "\\Desktop";
    bases.AppData = temp.Path() + "\\AppData";
    bases.WindowsMajor = 6;
    for (const std::string& f : {bases.Programs, bases.Desktop, bases.AppData, temp.Path() + "\\app"})
      CreateFolderChain(f);
    ASSERT_TRUE(TryWriteFileBytes(target, "program"));
    ASSERT_TRUE(TryWriteFileBytes(icon, "icon"));
    parms.CreateStartMenu = 1;
    parms.CreateDesktopShortcut = 1;
    parms.CreateQuickLaunch = 1;
  }

  TCOMPILE_SHOTCUT_DATA Item(std::string location, std::string name, std::uint8_t kind,
                             std::string itemTarget, std::string itemIcon = "") {
    TCOMPILE_SHOTCUT_DATA item;
    item.Location = std::move(location);
    item.Name = std::move(name);
    item.Kind = kind;
    item.Target = std::move(itemTarget);
    item.IconFile = std::move(itemIcon);
    return item;
  }

  TempFolder temp;
  ShortcutBases bases;
  TINSTALL_PROCESS_PARMS parms;
  TUnsLib uns;
  // Wine keeps a link's target path in the ANSI code page, which is not 936
  // here: an ASCII target reads back intact (names and icons may be Chinese).
  const std::string target = temp.Path() + "\\app\\prog one.exe";
  const std::string icon = temp.Path() + "\\app\\图标.ico";
};

TEST_F(Shortcuts, ProgramLinkInTheStartMenuFolder) {
  parms.StartMenuFolder = "演示 组";
  TCOMPILE_SHOTCUT_DATA item = Item("开始菜单", "演示", 0, target);
  item.Arguments = "/a \"b c\"";
  item.Description = "演示程序";
  ASSERT_TRUE(CreateShortcut(item, parms, uns, bases));

  const std::string folder = bases.Programs + "\\演示 组";
  const std::string link = folder + "\\演示.lnk";
  LinkFields fields = ReadLink(link);
  EXPECT_EQ(fields.Path, target);
  EXPECT_EQ(fields.WorkingFolder, temp.Path() + "\\app\\");
  EXPECT_EQ(fields.Arguments, "/a \"b c\"");
  EXPECT_EQ(fields.Description, "演示程序");
  EXPECT_EQ(fields.IconFile, target) << "without an icon file a program link shows its target's";
  EXPECT_EQ(fields.IconIndex, 0);
  EXPECT_EQ(fields.ShowCmd, SW_SHOWNORMAL);
  const std::vector<TUNS_FILE_DATA> expected = {{folder, kUnsFolder, 0}, {link, kUnsFile, 0}};
  EXPECT_EQ(uns.FileEntries(), expected);
}

TEST_F(Shortcuts, IconFileAndKindTwoWithoutIcon) {
  ASSERT_TRUE(CreateShortcut(Item("桌面", "带图标", 0, target, icon), parms, uns, bases));
  LinkFields withIcon = ReadLink(bases.Desktop + "\\带图标.lnk");
  EXPECT_EQ(withIcon.IconFile, icon);
  EXPECT_EQ(withIcon.IconIndex, 0);

  ASSERT_TRUE(CreateShortcut(Item("桌面", "类型二", 2, target), parms, uns, bases));
  LinkFields kindTwo = ReadLink(bases.Desktop + "\\类型二.lnk");
  EXPECT_EQ(kindTwo.Path, target);
  EXPECT_EQ(kindTwo.IconFile, "") << "a kind-2 link without an icon file sets no icon";
  const std::vector<TUNS_FILE_DATA> expected = {{bases.Desktop + "\\带图标.lnk", kUnsFile, 0},
                                                {bases.Desktop + "\\类型二.lnk", kUnsFile, 0}};
  EXPECT_EQ(uns.FileEntries(), expected) << "the existing desktop folder is not recorded";
}

// A link the shell cannot save (a folder holds its name here) is an error,
// and nothing is recorded that the uninstaller would later delete.
TEST_F(Shortcuts, ALinkThatCannotBeSavedIsAnErrorAndIsNotRecorded) {
  ASSERT_TRUE(CreateFolderChain(bases.Desktop + "\\占用.lnk"));
  EXPECT_THROW(CreateShortcut(Item("桌面", "占用", 0, target), parms, uns, bases), Error);
  EXPECT_TRUE(uns.FileEntries().empty());
}

TEST_F(Shortcuts, KindTwoWithoutTargetOnlyDeletesTheOldLink) {
  const std::string old = bases.Desktop + "\\旧.lnk";
  ASSERT_TRUE(TryWriteFileBytes(old, "old link"));
  EXPECT_TRUE(CreateShortcut(Item("桌面", "旧", 2, ""), parms, uns, bases));
  EXPECT_FALSE(FileExists(old));
  EXPECT_TRUE(uns.FileEntries().empty());
}

TEST_F(Shortcuts, InternetShortcutsHaveTwoOrFourLines) {
  const std::string old = bases.Desktop + "\\网站.url";
  ASSERT_TRUE(TryWriteFileBytes(old, std::string(500, 'o')));
  ASSERT_TRUE(CreateShortcut(Item("桌面", "网站", 1, "http://example.com/a b"), parms, uns, bases));
  std::string text;
  ASSERT_TRUE(TryReadFileBytes(old, text));
  EXPECT_EQ(text, "[InternetShortcut]\r\nURL=http://example.com/a b\r\n");

  ASSERT_TRUE(CreateShortcut(Item("桌面\\链接", "带图标", 1, "http://example.com/", icon), parms, uns, bases));
  ASSERT_TRUE(TryReadFileBytes(bases.Desktop + "\\链接\\带图标.url", text));
  EXPECT_EQ(text, "[InternetShortcut]\r\nURL=http://example.com/\r\nIconFile=" + icon +
                      "\r\nIconIndex=0\r\n");
  const std::vector<TUNS_FILE_DATA> expected = {{old, kUnsFile, 0},
                                                {bases.Desktop + "\\链接", kUnsFolder, 0},
                                                {bases.Desktop + "\\链接\\带图标.url", kUnsFile, 0}};
  EXPECT_EQ(uns.FileEntries(), expected);
  EXPECT_EQ(CreateUrlShortcut("直接", "x", bases.Desktop + "\\", ""), bases.Desktop + "\\直接.url");
}

TEST_F(Shortcuts, ClearedOrUnknownLocationCreatesNothing) {
  const std::string existing = bases.Desktop + "\\保留.lnk";
  ASSERT_TRUE(TryWriteFileBytes(existing, "keep me"));
  parms.CreateDesktopShortcut = 0;
  EXPECT_FALSE(CreateShortcut(Item("桌面", "保留", 0, target), parms, uns, bases));
  std::string text;
  ASSERT_TRUE(TryReadFileBytes(existing, text));
  EXPECT_EQ(text, "keep me") << "an existing link of the same name stays untouched";
  EXPECT_FALSE(CreateShortcut(Item("收藏夹\\x", "y", 0, target), parms, uns, bases));
  parms.CreateStartMenu = 0;
  EXPECT_FALSE(CreateShortcut(Item("开始菜单", "y", 0, target), parms, uns, bases));
  EXPECT_TRUE(uns.FileEntries().empty());
}

TEST_F(Shortcuts, FolderPathsBelowEachBase) {
  struct Case {
    const char* location;
    std::string folder;
  };
  const Case cases[] = {
      {"开始菜单", bases.Programs},
      {"开始菜单\\", bases.Programs},
      {"桌面\\A B\\C", bases.Desktop + "\\A B\\C"},
      {"快速启动栏", bases.AppData + "\\Microsoft\\Internet Explorer\\Quick Launch"},
      {"开始菜单\\子 目录", bases.Programs + "\\子 目录"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortcutFolderFor(c.location, parms, bases), c.folder) << c.location;
  parms.StartMenuFolder = "组";
  EXPECT_EQ(ShortcutFolderFor("开始菜单", parms, bases), bases.Programs + "\\组");
  ShortcutBases noDesktop = bases;
  noDesktop.Desktop.clear();
  EXPECT_EQ(ShortcutFolderFor("桌面", parms, noDesktop), "") << "a shell without the folder gives none";
}

TEST_F(Shortcuts, EveryItemOfTheListAndTheQuickLaunchFolder) {
  TCompileInfo config;
  config.ShortcutItems() = {Item("快速启动栏", "快启", 0, target), Item("桌面\\A B\\C", "深", 0, target),
                            Item("桌面", "不建", 0, target)};
  config.ShortcutItems()[2].Kind = 9;  // an unknown kind creates nothing
  CreateShortcuts(config, parms, uns, bases);
  const std::string quick = bases.AppData + "\\Microsoft\\Internet Explorer\\Quick Launch";
  EXPECT_EQ(ReadLink(quick + "\\快启.lnk").Path, target);
  EXPECT_EQ(ReadLink(bases.Desktop + "\\A B\\C\\深.lnk").Path, target);
  EXPECT_FALSE(FileExists(bases.Desktop + "\\不建.lnk"));
  const std::vector<TUNS_FILE_DATA> expected = {
      {bases.AppData + "\\Microsoft", kUnsFolder, 0},
      {bases.AppData + "\\Microsoft\\Internet Explorer", kUnsFolder, 0},
      {quick, kUnsFolder, 0},
      {quick + "\\快启.lnk", kUnsFile, 0},
      {bases.Desktop + "\\A B", kUnsFolder, 0},
      {bases.Desktop + "\\A B\\C", kUnsFolder, 0},
      {bases.Desktop + "\\A B\\C\\深.lnk", kUnsFile, 0},
  };
  EXPECT_EQ(uns.FileEntries(), expected);
}

// A Desktop whose path has no GBK form became "J?rg", a folder that does not
// exist: every desktop shortcut failed and the installation ended in error.
TEST(ShortcutBases, AFolderOutsideGbkIsTakenByItsShortForm) {
  ScopedUnicodeShellFolder desktop(L"Desktop");
  const std::string folder = ShortcutBases::OfSystem().Desktop;
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.find('?'), std::string::npos) << folder;
  EXPECT_TRUE(FolderExists(folder)) << folder;
  EXPECT_EQ(GbkToWide(folder), ShortPath(desktop.Path()));
}

TEST(ShortcutBases, SystemFoldersHaveNoTrailingBackslash) {
  ShortcutBases bases = ShortcutBases::OfSystem();
  EXPECT_FALSE(bases.Programs.empty());
  EXPECT_FALSE(bases.Desktop.empty());
  EXPECT_FALSE(bases.AppData.empty());
  EXPECT_FALSE(EndsWithBackslash(bases.Programs));
  EXPECT_EQ(bases.Programs, GetSpecialFolder(CSIDL_PROGRAMS));
  EXPECT_GE(bases.WindowsMajor, 5u);
}

}  // namespace
}  // namespace anz
