// Section/key lookup, value replacement and the settings catalogue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "config/CompileInfo.h"
#include "config/SettingNames.h"
#include "unit/ConfigSamples.h"

namespace anz {
namespace {

using test::kTrailBackslash;
using test::kTrailLowerA;
using test::kTrailUpperA;

// Builds a configuration from settings alone, in the order given. The order matters where two
// items share a section and key, because lookups take the first match. The other lists stay empty,
// so a test sees nothing but the items it names.
TCompileInfo WithItems(std::vector<TCOMPILE_INFO_DATA> items) {
  TCompileInfo info;
  info.SectionItems() = std::move(items);
  return info;
}

// Sets just the two fields these tests look at and leaves the rest at their defaults. The
// one-argument form serves the tests that read component names and need no path.
TCOMPILE_COMPONENT_DATA Component(const std::string& name, const std::string& filePath = "") {
  TCOMPILE_COMPONENT_DATA item;
  item.Name = name;
  item.FilePath = filePath;
  return item;
}

// A GBK character is two bytes, and its second byte may fall in the range of the ASCII letters.
// Folding case byte by byte would therefore make two different characters equal. The two keys here
// differ only in such a trail byte, while the plain letters "Key" and "kEY" must still match.
TEST(GetValue, FoldsAsciiLettersOnlyAndMatchesGbkExactly) {
  const TCompileInfo info = WithItems({
      {"Compile", 2, "多语言包", "A"},
      {"", 0, "Key" + kTrailUpperA, "B"},
  });
  EXPECT_EQ(info.GetValue("compile", "多语言包"), "A");
  EXPECT_EQ(info.GetValue("COMPILE", "多语言包"), "A");
  EXPECT_EQ(info.GetValue("Compile", "多语言"), "");  // lengths must match too
  EXPECT_EQ(info.GetValue("", "kEY" + kTrailUpperA), "B");
  EXPECT_EQ(info.GetValue("", "Key" + kTrailLowerA), "");  // trail byte not folded
  EXPECT_EQ(info.GetValue("Compile", "absent"), "");
}

// An empty section is a name to be matched, not a wildcard. The page item stands first in the
// list, so a lookup that ignored the section would return "page" for the general setting. With the
// page item alone, the same lookup must find nothing.
TEST(GetValue, EmptySectionMatchesOnlyGeneralSettings) {
  const TCompileInfo info = WithItems({
      {"欢迎页面", 1, "产品名称", "page"},
      {"", 0, "产品名称", "general"},
  });
  EXPECT_EQ(info.GetValue("", "产品名称"), "general");
  EXPECT_EQ(info.GetValue("欢迎页面", "产品名称"), "page");
  EXPECT_EQ(WithItems({{"欢迎页面", 1, "产品名称", "page"}}).GetValue("", "产品名称"), "");
}

// Reading and writing settle on the same item when a key occurs twice, so a value just set is the
// value read back. The later duplicate keeps its old text.
TEST(SetValue, ChangesOnlyTheFirstOfTwoEqualKeys) {
  TCompileInfo info = WithItems({
      {"安装结束", 1, "启动应用程序", "first"},
      {"安装结束", 1, "启动应用程序", "second"},
  });
  EXPECT_EQ(info.GetValue("安装结束", "启动应用程序"), "first");
  info.SetValue("安装结束", "启动应用程序", "changed");
  EXPECT_EQ(info.SectionItems()[0].Value, "changed");
  EXPECT_EQ(info.SectionItems()[1].Value, "second");
  info.SetValue("安装结束", "absent", "x");  // no match: nothing added
  EXPECT_EQ(info.SectionItems().size(), 2u);
}

// Replacement looks at values alone, whatever their section or key, and changes each one that
// matches in full. The ".bak" value merely begins with the searched path, so it stays as it is.
TEST(ReplaceValues, ReplacesEveryWholeValueWithoutRegardToAsciiCase) {
  TCompileInfo info = WithItems({
      {"欢迎页面", 1, "图片", "C:\\Pics\\a.JPG"},
      {"安装协议", 1, "图片", "c:\\pics\\A.jpg"},
      {"安装文件夹", 1, "图片", "C:\\Pics\\a.jpg.bak"},
      {"", 0, "背景图片", "C:\\Pics\\a" + kTrailUpperA + ".jpg"},
  });
  info.ReplaceValues("C:\\Pics\\a.jpg", "T:\\x.jpg");
  EXPECT_EQ(info.SectionItems()[0].Value, "T:\\x.jpg");
  EXPECT_EQ(info.SectionItems()[1].Value, "T:\\x.jpg");
  EXPECT_EQ(info.SectionItems()[2].Value, "C:\\Pics\\a.jpg.bak");
  // The searched path differs from the stored one only in the trail byte of a GBK character,
  // lower-case against upper-case "a". Ignoring case must not reach into that byte, so nothing is
  // replaced.
  info.ReplaceValues("C:\\Pics\\a" + kTrailLowerA + ".jpg", "no");
  EXPECT_EQ(info.SectionItems()[3].Value, "C:\\Pics\\a" + kTrailUpperA + ".jpg");
}

// Works unlike ReplaceValues in two ways: case counts, so "setup.exe" does not match "Setup.exe",
// and the search ends at the first hit, so the third item keeps its path although it equals the
// searched one.
TEST(ReplaceComponentFile, ReplacesOnlyTheFirstExactMatch) {
  TCompileInfo info;
  info.ComponentItems() = {Component("a", "C:\\Comp\\Setup.exe"),
                           Component("b", "C:\\Comp\\setup.exe"),
                           Component("c", "C:\\Comp\\Setup.exe")};
  info.ReplaceComponentFile("C:\\Comp\\Setup.exe", "T:\\Comp\\Setup.exe");
  EXPECT_EQ(info.ComponentItems()[0].FilePath, "T:\\Comp\\Setup.exe");
  EXPECT_EQ(info.ComponentItems()[1].FilePath, "C:\\Comp\\setup.exe");
  EXPECT_EQ(info.ComponentItems()[2].FilePath, "C:\\Comp\\Setup.exe");
}

TEST(Catalogue, TextAccessorsReadTheirSettings) {
  // Each row ties a section and key to the accessor that must read them, held as a pointer to
  // member so that one loop can check them all. A new text accessor without further rules needs
  // just another row.
  struct Row { std::string section, key; std::string (TCompileInfo::*get)() const; };
  const Row rows[] = {
      {"", "产品名称", &TCompileInfo::GetProductName},
      {"", "产品版本号", &TCompileInfo::GetProductVersion},
      {"", "作者名称", &TCompileInfo::GetAuthorName},
      {"", "作者网站", &TCompileInfo::GetAuthorWebsite},
      {"", "背景图片", &TCompileInfo::GetBackgroundImage},
      {"", "背景音乐", &TCompileInfo::GetBackgroundMusic},
      {"", "安装前，弹出信息提示", &TCompileInfo::GetMessageBeforeInstall},
      {"", "完成后，弹出提示信息", &TCompileInfo::GetMessageAfterInstall},
      {"", "完成后，弹出网页链接", &TCompileInfo::GetWebLinkAfterInstall},
      {"安装结束", "启动应用程序", &TCompileInfo::GetLaunchApplication},
      {"安装结束", "设置默认主页", &TCompileInfo::GetStartPage},
      {"安装结束", "启动Readme文件", &TCompileInfo::GetReadmeFile},
      {"Compile", "卸载程序存放位置", &TCompileInfo::GetUninstallerFolder},
  };
  for (const Row& row : rows) {
    // A decoy with the same key in another section must not be read.
    const TCompileInfo info = WithItems({{"Other", 1, row.key, "decoy"},
                                         {row.section, 0, row.key, "值" + kTrailBackslash}});
    // The value ends in a character whose second byte is a backslash, which code working on single
    // bytes could take for a path separator. The item's number is 0 even for the named sections,
    // which carry 1 or 2 elsewhere, so the match rests on the section and key texts.
    EXPECT_EQ((info.*row.get)(), "值" + kTrailBackslash) << row.key;
    EXPECT_EQ((TCompileInfo().*row.get)(), "") << row.key;
  }
}

TEST(Catalogue, FlagsCompareTheWholeValue) {
  // The word that means true belongs to the setting: four flags take "是", the uninstaller flag
  // takes "启用". The row carries that word so the loop can build both the matching value and its
  // near misses.
  struct Row { std::string section, key, trueValue; bool (TCompileInfo::*is)() const; };
  const Row rows[] = {
      {"", "完成后，重启操作系统", "是", &TCompileInfo::IsRebootAfterInstall},
      {"", "显示加载进度", "是", &TCompileInfo::IsShowLoadingProgress},
      {"附加任务", "创建桌面快捷方式", "是", &TCompileInfo::IsCreateDesktopShortcut},
      {"附加任务", "创建快速启动栏快捷方式", "是", &TCompileInfo::IsCreateQuickLaunchShortcut},
      {"Compile", "卸载程序", "启用", &TCompileInfo::IsUninstallerEnabled},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE((WithItems({{row.section, 1, row.key, row.trueValue}}).*row.is)()) << row.key;
    // A space before or after the right word already makes the flag false, so values are compared
    // without trimming. The number "1" does not count as true here, although ReadBooleanItem
    // accepts it for the search parameters.
    for (const std::string& other : {row.trueValue + " ", " " + row.trueValue, std::string("否"),
                                     std::string("禁用"), std::string(""), std::string("1")})
      EXPECT_FALSE((WithItems({{row.section, 1, row.key, other}}).*row.is)())
          << row.key << " [" << other << "]";
  }
  // Swaps the two true words: each is false for a flag that expects the other one.
  EXPECT_FALSE(WithItems({{"Compile", 2, "卸载程序", "是"}}).IsUninstallerEnabled());
  EXPECT_FALSE(WithItems({{"", 0, "显示加载进度", "启用"}}).IsShowLoadingProgress());
}

// The path is handled segment by segment between backslashes, and a macro counts only when it
// fills its segment. So "%WINDIR%" expands while "x%WINDIR%" stays as written. Empty segments in
// the configured text disappear: "%SYSTEMDRIVE%\\Apps\\%产品名称%\" with its doubled and trailing
// separators comes out with single ones and none at the end.
TEST(Catalogue, DefaultInstallPathExpandsWholeSegmentMacros) {
  const std::map<std::string, std::string> environment = {
      {"PROGRAMFILES", "C:\\Program Files"}, {"WINDIR", "C:\\Windows"}, {"SYSTEMDRIVE", "C:"}};
  // The map compares names exactly and holds them in upper case. "%programfiles%" can therefore
  // expand only if the macro name reaches the lookup in upper case, whatever its spelling in the
  // configuration. An unknown name gives an empty string, like an unset variable.
  const EnvironmentLookup lookup = [&](const std::string& name) {
    auto it = environment.find(name);
    return it == environment.end() ? std::string() : it->second;
  };
  struct Case { std::string value, expected; };
  const Case cases[] = {
      {"%PROGRAMFILES%\\%产品名称%", "C:\\Program Files\\产品" + kTrailBackslash},
      {"%programfiles%\\%Windir%\\%systemDrive%", "C:\\Program Files\\C:\\Windows\\C:"},
      {"%SYSTEMDRIVE%\\\\Apps\\\\%产品名称%\\", "C:\\Apps\\产品" + kTrailBackslash},
      {"\\D:\\x%WINDIR%\\%WINDIR%x\\%产品名称%.old", "D:\\x%WINDIR%\\%WINDIR%x\\%产品名称%.old"},
      {"D:\\" + kTrailBackslash + "\\Sub", "D:\\" + kTrailBackslash + "\\Sub"},
      // a share keeps the backslashes that begin it; a relative path would be left
      {"\\\\server\\share\\%产品名称%", "\\\\server\\share\\产品" + kTrailBackslash},
      {"\\\\server\\\\share", "\\\\server\\share"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const TCompileInfo info = WithItems({{"", 0, "产品名称", "产品" + kTrailBackslash},
                                         {"安装文件夹", 1, "默认安装路径", c.value}});
    EXPECT_EQ(info.GetDefaultInstallPath(lookup), c.expected) << c.value;
  }
  // An unset variable gives an empty segment between its neighbours.
  const TCompileInfo info = WithItems({{"安装文件夹", 1, "默认安装路径", "A\\%WINDIR%\\B"}});
  // Empty segments are dropped from the configured text, not from the result of expansion. The
  // middle segment here is not empty until its variable turns out to be unset, so both separators
  // remain and the result has two backslashes in a row.
  EXPECT_EQ(info.GetDefaultInstallPath([](const std::string&) { return std::string(); }), "A\\\\B");
  // The product name is not itself expanded.
  const TCompileInfo nested = WithItems({{"", 0, "产品名称", "%WINDIR%"},
                                         {"安装文件夹", 1, "默认安装路径", "%产品名称%"}});
  // The product name is put in as plain text. If the result were scanned again, this name would
  // turn into "C:\Windows".
  EXPECT_EQ(nested.GetDefaultInstallPath(lookup), "%WINDIR%");
}

TEST(SystemEnvironment, ReadsTheProcessEnvironmentAsGbk) {
#ifdef _WIN32
  // The same two characters are set on each platform in its own encoding: wide characters on
  // Windows, UTF-8 bytes elsewhere. The comparison below is with a GBK literal, so it holds only
  // if SystemEnvironment converts what it reads.
  _wputenv(L"ANZ_CONFIG_TEST_VALUE=C:\\\u4EA7\u54C1");
#else
  // The cast is needed where u8 literals have the element type char8_t, as in C++20, because
  // setenv takes plain char pointers.
  setenv("ANZ_CONFIG_TEST_VALUE", reinterpret_cast<const char*>(u8"C:\\产品"), 1);
#endif
  EXPECT_EQ(SystemEnvironment("ANZ_CONFIG_TEST_VALUE"), "C:\\产品");
  EXPECT_EQ(SystemEnvironment("ANZ_CONFIG_TEST_UNSET"), "");
}

TEST(Catalogue, ProductNameMacroRules) {
  // A replacement that searched its own output again would find the macro once more after each
  // step and never finish. The expected texts below contain this name unchanged, which shows that
  // each occurrence is replaced in one pass.
  const std::string product = "产品%产品名称%";  // holds the macro itself
  struct Case {
    std::string section, key, value, expected;
    std::string (TCompileInfo::*get)() const;
  };
  // Two rules are in use. The start menu folder takes the product name only when the macro is the
  // whole value, so "%产品名称%\Sub" is returned untouched. The uninstaller's name and shortcut place
  // replace the macro wherever it occurs, twice in "%产品名称%-%产品名称%".
  const Case cases[] = {
      // whole-value rule
      {"开始菜单文件夹", "默认文件夹名", "%产品名称%", product, &TCompileInfo::GetStartMenuFolderName},
      {"开始菜单文件夹", "默认文件夹名", "%产品名称%\\Sub", "%产品名称%\\Sub",
       &TCompileInfo::GetStartMenuFolderName},
      {"开始菜单文件夹", "默认文件夹名", "", "", &TCompileInfo::GetStartMenuFolderName},
      // replace-all rule
      {"Compile", "卸载程序名称", "卸载 %产品名称%", "卸载 " + product, &TCompileInfo::GetUninstallerName},
      {"Compile", "卸载程序名称", "%产品名称%-%产品名称%", product + "-" + product,
       &TCompileInfo::GetUninstallerName},
      {"Compile", "卸载程序快捷方式存放位置", "开始菜单\\%产品名称%", "开始菜单\\" + product,
       &TCompileInfo::GetUninstallerShortcutPlace},
  };
  for (const Case& c : cases) {
    const TCompileInfo info = WithItems({{"", 0, "产品名称", product}, {c.section, 1, c.key, c.value}});
    EXPECT_EQ((info.*c.get)(), c.expected) << c.value;
  }
}

// An enabled uninstaller whose name or folder is empty would be written
// to a drive's root as ".exe": each empty one takes the default alone.
TEST(Catalogue, UninstallerPlaceDefaults) {
  struct Case {
    std::string name, folder;  // as configured; "-" leaves the item out
    std::string expectedName, expectedFolder;
    bool nameDefaulted, folderDefaulted;
  };
  const Case cases[] = {
      {"-", "-", "卸载 演示", "操作系统\\默认安装文件夹", true, true},
      {"", "", "卸载 演示", "操作系统\\默认安装文件夹", true, true},
      {"Remove %产品名称%", "", "Remove 演示", "操作系统\\默认安装文件夹", false, true},
      {"", "程序文件夹\\演示", "卸载 演示", "程序文件夹\\演示", true, false},
      {"u", "操作系统\\默认安装文件夹\\bin", "u", "操作系统\\默认安装文件夹\\bin", false, false},
  };
  // A missing item and an empty one must give the same default, and name and folder are decided
  // apart: the third case keeps its own name, with the macro expanded, yet takes the default
  // folder. The flags report whether a default was used, so the last case, whose folder merely
  // begins with the default text, has both false.
  for (const Case& c : cases) {
    std::vector<TCOMPILE_INFO_DATA> items{{"", 0, "产品名称", "演示"}, {"Compile", 2, "卸载程序", "启用"}};
    if (c.name != "-") items.push_back({"Compile", 2, "卸载程序名称", c.name});
    if (c.folder != "-") items.push_back({"Compile", 2, "卸载程序存放位置", c.folder});
    const TCompileInfo::UninstallerPlace place = WithItems(items).GetUninstallerPlace();
    EXPECT_EQ(place.Name, c.expectedName) << c.name;
    EXPECT_EQ(place.Folder, c.expectedFolder) << c.folder;
    EXPECT_EQ(place.NameDefaulted, c.nameDefaulted) << c.name;
    EXPECT_EQ(place.FolderDefaulted, c.folderDefaulted) << c.folder;
  }
}

TEST(Catalogue, Languages) {
  // The field "present" separates a setting that is missing from one that is there but empty; both
  // fall back to "中文简体". A value of spaces is neither, so it skips the fallback and gives an empty
  // language name.
  struct Case { const char* value; bool present; std::string language; bool choice; };
  const Case cases[] = {
      {"", false, "中文简体", false},
      {"", true, "中文简体", false},
      {"English", true, "English", false},
      {"中文简体,English", true, "中文简体", true},
      {"\"English (US)\",中文简体", true, "English (US)", true},
      {"   ", true, "", false},  // not empty, but no item
  };
  for (const Case& c : cases) {
    const TCompileInfo info =
        c.present ? WithItems({{"Compile", 2, "多语言包", c.value}}) : TCompileInfo();
    // The default language is the first item of the comma-separated list, without its quotes, and
    // a choice exists once there is a second item. For "中文简体,English" that gives "中文简体" and true.
    EXPECT_EQ(info.GetDefaultLanguage(), c.language) << c.value;
    EXPECT_EQ(info.HasLanguageChoice(), c.choice) << c.value;
  }
}

TEST(Catalogue, ListDerivedAccessors) {
  const TCompileInfo info = test::MakeSampleConfig();
  // The list starts with an entry that must be gone afterwards: GetEnabledPages replaces the
  // contents of its argument and does not append to them.
  TextList pages{"stale"};
  info.GetEnabledPages(pages);
  EXPECT_EQ(pages, (TextList{"欢迎页面", "安装文件夹"}));
  EXPECT_TRUE(info.HasWizardPages());
  // A setting in a page's section does not enable the page; here the section holds a picture
  // alone.
  EXPECT_FALSE(WithItems({{"欢迎页面", 1, "图片", "x"}}).HasWizardPages());

  // Kind 0 only: the folder (-1) and the support files are not counted.
  EXPECT_EQ(info.GetFilesTotalSize(), 123456789012LL);
  // Three support files are added up, 6656 bytes in all, and the large ordinary file has no part
  // in this sum.
  EXPECT_EQ(info.GetSupportFilesTotalSize(), 2048 + 4096 + 512);
  EXPECT_EQ(info.GetLanguageFile(), "C:\\Build\\lang.ini");
  EXPECT_EQ(TCompileInfo().GetLanguageFile(), "");
  EXPECT_EQ(info.GetComponentNames(), "\"运行库 " + kTrailUpperA + "\"");

  TCompileInfo two;
  two.FileItems() = {{1, "a.ini", "", "", 1, 0, kLanguageFile, 0},
                     {2, "b.ini", "", "", 1, 0, kLanguageFile, 0}};
  // The names are joined as a comma-separated list in which a name with a space is quoted. The
  // empty third name still takes its place, hence the comma at the end of the expected text: three
  // names, two commas.
  two.ComponentItems() = {Component("A"), Component("B C"), Component("")};
  EXPECT_EQ(two.GetLanguageFile(), "a.ini");
  EXPECT_EQ(two.GetComponentNames(), "A,\"B C\",");
  EXPECT_EQ(TCompileInfo().GetComponentNames(), "");
}

TEST(Catalogue, SecondItemOf) {
  // The second item may be a quoted path with spaces, which comes back without its quotes. A list
  // with fewer than two items gives an empty string, as does an empty second item, so callers
  // cannot tell these apart.
  EXPECT_EQ(TCompileInfo::SecondItemOf("运行程序,\"C:\\Program Files\\App\\app.exe\""),
            "C:\\Program Files\\App\\app.exe");
  EXPECT_EQ(TCompileInfo::SecondItemOf("运行程序"), "");
  EXPECT_EQ(TCompileInfo::SecondItemOf(""), "");
  EXPECT_EQ(TCompileInfo::SecondItemOf("a,b,c"), "b");
  EXPECT_EQ(TCompileInfo::SecondItemOf("a,"), "");  // a trailing comma gives an empty item
}

TEST(InstallSearchParms, ReadsTheEightItems) {
  // One value fills all eight fields by position. The seventh item holds a comma of its own and
  // stays whole because it is quoted. Flags appear both as numbers, "-1" and "0", and as the word
  // "True", and both forms must be understood in the same list.
  const TCompileInfo full = WithItems({{"安装文件夹", 1, "自动定位默认安装路径",
                                        "HKEY_LOCAL_MACHINE\\SOFTWARE\\App,InstallDir,-1,0,"
                                        "\"请先安装 App\",True,\"app.exe,app.dll\",-1"}});
  TCOMPILE_INSSEARCH_PARMS expected;
  expected.RegKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\App";
  expected.RegValue = "InstallDir";
  expected.PromptIfNotFound = true;
  expected.QuitIfNotFound = false;
  expected.Prompt = "请先安装 App";
  expected.ScanDrives = true;
  expected.MarkerFiles = "app.exe,app.dll";
  expected.ScanSetupFolderFirst = true;
  EXPECT_EQ(full.GetInstallSearchParms(), expected);

  // Only the first two items: the flags stay false.
  const TCOMPILE_INSSEARCH_PARMS two =
      WithItems({{"安装文件夹", 1, "自动定位默认安装路径", "HKEY_CURRENT_USER\\Software\\A,Dir"}})
          .GetInstallSearchParms();
  // Built from defaults with two fields set, so the comparison also proves that items left out of
  // the list keep their default values. A configuration without the setting compares equal to a
  // default object.
  TCOMPILE_INSSEARCH_PARMS expectedTwo;
  expectedTwo.RegKey = "HKEY_CURRENT_USER\\Software\\A";
  expectedTwo.RegValue = "Dir";
  EXPECT_EQ(two, expectedTwo);

  EXPECT_EQ(TCompileInfo().GetInstallSearchParms(), TCOMPILE_INSSEARCH_PARMS{});
}

TEST(InstallSearchParms, BooleanItems) {
  struct Case { const char* item; bool value; };
  // A number is true when it is not zero, with a sign or decimals allowed: "+2" and "0.5" are
  // true, "0.0" and "00" false. The word "true" counts in any letter case. Whatever is neither,
  // such as "1x", "T", a lone "-" or "是", is false and raises no error.
  const Case cases[] = {
      {"", false},     {"0", false},    {"-1", true},     {"1", true},      {"+2", true},
      {"0.0", false},  {"0.5", true},   {"True", true},   {"tRUE", true},   {"False", false},
      {"FALSE", false}, {"yes", false}, {"是", false},    {"-", false},     {".", false},
      {"1x", false},   {"T", false},    {"00", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBooleanItem(c.item), c.value) << "[" << c.item << "]";
}

}  // namespace
}  // namespace anz
