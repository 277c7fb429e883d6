// Manifest errors name the manifest, the line and the field.
#include <gtest/gtest.h>

#include "ToolsFixture.h"
#include "config/SettingNames.h"
#include "text/Encoding.h"

namespace anz::tools::test {
namespace {

// One faulty manifest and the fragments its message must hold. `name` becomes part of the test's
// name, so it must be unique in the table and made of letters and digits.
struct ErrorCase {
  const char* name;
  std::u8string manifest;
  std::vector<std::string> expected;  // each must appear in the message
};

// GoogleTest finds this overload by argument type and uses it to show the parameter; without it a
// failing case would be shown as a dump of raw bytes.
void PrintTo(const ErrorCase& error, std::ostream* out) { *out << error.name; }

const ErrorCase kCases[] = {
    {"MissingSource", u8"[[files]]\nsource = \"nope.txt\"\ndest = 'x'\n", {"setup.toml:2:", "files[0].source", "no such file", "nope.txt"}},
    {"UnknownKey", u8"[product]\nname = \"a\"\nnmae = \"b\"\n", {"setup.toml:3:", "product.nmae", "unknown key"}},
    {"UnknownTopLevelKey", u8"[prodcut]\nname = \"a\"\n", {"prodcut", "unknown key"}},
    {"WrongType", u8"[product]\nname = 5\n", {"setup.toml:2:", "product.name", "expected a string, found an integer"}},
    {"WrongFlagType", u8"[setup]\nreboot_after_install = 1\n", {"setup.reboot_after_install", "expected true or false"}},
    {"NonGbkCharacter", u8"[product]\nname = \"Demo \U0001F600\"\n", {"setup.toml:2:", "product.name", "GBK"}},
    {"VolumeTooSmall", u8"[build]\nvolume_size = 4096\n", {"build.volume_size", "65536"}},
    {"ShortcutTargetNamesNoFile",
     u8"[[shortcuts]]\nlocation = \"桌面\"\nname = \"x\"\ntarget = \"bin/none.exe\"\n",
     {"setup.toml:4:", "shortcuts[0].target", "names no product file"}},
    {"ShortcutLocation", u8"[[shortcuts]]\nlocation = \"Desktop\"\nname = \"x\"\ntarget = \"http://x\"\nkind = \"url\"\n",
     {"shortcuts[0].location", "开始菜单"}},
    {"UnknownPage", u8"pages = [\"welcome\", \"welcom\"]\n", {"pages[1]", "unknown page"}},
    {"DwordNotHex", u8"[[registry]]\nkey = 'HKEY_CURRENT_USER\\X'\nname = \"n\"\ntype = \"dword\"\ndata = \"12zz\"\n",
     {"registry[0].data", "hexadecimal"}},
    {"RegistryWithoutRoot", u8"[[registry]]\nkey = 'Software\\X'\n", {"registry[0].key", "root key"}},
    {"UnknownFlag", u8"[[files]]\nsource = \"a.txt\"\ndest = 'x'\nflags = [\"overwrit\"]\n", {"files[0].flags[0]", "overwrit"}},
    {"BadGuid", u8"[product]\nguid = \"{123}\"\n", {"product.guid", "GUID"}},
    {"TomlSyntax", u8"[product\nname = 1\n", {"setup.toml:1:"}},
    {"UnknownScope", u8"[build]\nscope = \"everyone\"\n", {"setup.toml:2:", "build.scope", "\"either\"", "everyone"}},
    {"UnknownArch", u8"[build]\narch = \"arm64\"\n", {"setup.toml:2:", "build.arch", "\"x64\"", "arm64"}},
    // A per-user setup runs without administrator rights: what needs the
    // machine is refused at build time, each item named.
    {"UserScopeMachineRegistry",
     u8"[build]\nscope = \"user\"\n[[registry]]\nkey = 'HKEY_LOCAL_MACHINE\\Software\\X'\nname = \"n\"\ndata = \"d\"\n",
     {"setup.toml:2:", "build.scope", "administrator rights", "HKEY_LOCAL_MACHINE"}},
    {"EitherScopeService",
     u8"[build]\nscope = \"either\"\n[[files]]\nsource = \"a.txt\"\ndest = 'x'\nflags = [\"install_service\", \"register_server\"]\n",
     {"build.scope", "service", "regsvr32", "a.txt"}},
    // Destinations that take files out of the folder they name: Windows
    // takes a slash for a backslash, and setup-inspect extract would write
    // them outside its output folder.
    {"DestClimbsWithSlashes", u8"[[files]]\nsource = \"a.txt\"\ndest = 'x/../../..'\n",
     {"setup.toml:3:", "files[0].dest", "leaves its folder", "slash"}},
    {"DestAbsoluteUnixPath", u8"[[files]]\nsource = \"a.txt\"\ndest = '/tmp/x'\n", {"files[0].dest", "slash"}},
    {"DestClimbsWithBackslashes", u8"[[files]]\nsource = \"a.txt\"\ndest = '操作系统\\默认安装文件夹\\..\\..'\n",
     {"setup.toml:3:", "files[0].dest", "the folder \"..\" would climb out"}},
    {"DestDotsAndBlanks", u8"[[files]]\nsource = \"a.txt\"\ndest = 'x\\. .'\n", {"files[0].dest", "climb out"}},
    {"DestDrive", u8"[[files]]\nsource = \"a.txt\"\ndest = 'C:\\Windows'\n",
     {"files[0].dest", "drive or colon in \"C:\"", "\\D:\\Games'"}},
    {"DestColonInAName", u8"[[files]]\nsource = \"a.txt\"\ndest = '指定安装位置\\D:\\a:b'\n", {"files[0].dest", "a:b"}},
    {"DestLeadingBackslash", u8"[[files]]\nsource = \"a.txt\"\ndest = '\\\\server\\share'\n",
     {"files[0].dest", "leading backslash"}},
    {"FolderItemClimbs", u8"[[files]]\nfolder = 'x\\..'\n", {"setup.toml:2:", "files[0].folder", "climb out"}},
    // Defaults the wizard's Next would refuse: with the box read-only the
    // user could never go on.
    {"StartMenuDefaultForbidden", u8"[page.start_menu]\nfolder = 'a/b'\neditable = false\n",
     {"setup.toml:2:", "page.start_menu.folder", "a/b", Utf8(u8"开始菜单文件夹名称不能包含下列字符")}},
    {"StartMenuDefaultClimbs", u8"[page.start_menu]\nfolder = '公司\\..'\n", {"page.start_menu.folder", Utf8(u8"无效")}},
    {"StartMenuDefaultFromProductName", u8"[product]\nname = \"A|B\"\n[page.start_menu]\nfolder = '%产品名称%'\n",
     {"setup.toml:4:", "page.start_menu.folder", "A|B"}},
    {"InstallFolderDefaultRelative", u8"[page.install_folder]\ndefault = '%产品名称%'\neditable = false\n",
     {"setup.toml:2:", "page.install_folder.default", Utf8(u8"完整的安装路径")}},
    {"InstallFolderDefaultForbidden", u8"[page.install_folder]\ndefault = '%PROGRAMFILES%\\a?b'\n",
     {"page.install_folder.default", "a?b", Utf8(u8"安装路径不能包含")}},
    {"FoldersDestClimbs", u8"[[folders]]\nsource = \".\"\ndest = '..'\n", {"setup.toml:3:", "folders[0].dest", "climb out"}},
};

// Adds nothing to the base class; it ties the parameter type to the suite name that TEST_P and the
// instantiation below share.
class ManifestErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ManifestErrors, NameTheFileAndTheField) {
  ToolsFixture fixture;
  // Gives the cases with `source = "a.txt"` a file that exists, so they reach the fault they are
  // about instead of stopping at a missing source.
  fixture.WriteFile("product/a.txt", "a");
  fs::path manifest = fixture.WriteManifest(Utf8(GetParam().manifest));
  try {
    ReadManifest(manifest);
    // Reached only when the manifest was accepted. FAIL() records the failure and returns from the
    // test; it throws nothing, so the handler below does not see it. An exception of an unrelated
    // type is not caught here either and fails the test on its own.
    FAIL() << "no error";
  } catch (const ManifestError& e) {
    std::string message = e.what();
    // Each fragment is searched for separately in the whole message, so their order and the words
    // between them are free. EXPECT lets the loop go on and show all missing fragments at once.
    for (const std::string& part : GetParam().expected)
      EXPECT_NE(message.find(part), std::string::npos) << "missing \"" << part << "\" in: " << message;
  }
}

// The last argument names each instance after its case, as in
// `Cases/ManifestErrors.NameTheFileAndTheField/BadGuid`. Without it the cases would be numbered
// and a new row in the middle would shift the names.
INSTANTIATE_TEST_SUITE_P(Cases, ManifestErrors, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The forms the runtime resolves below a root, and an absolute folder
// under the root that asks for one, are built.
TEST(ManifestDestinations, SoundFormsAreBuilt) {
  ToolsFixture fixture;
  fixture.WriteFile("product/a.txt", "a");
  // The last value, `x\..a\b..c`, has double dots inside longer names. Only a folder that amounts
  // to `..` climbs, so a plain search for two dots would be too strict.
  for (const char8_t* dest : {u8"操作系统\\默认安装文件夹", u8"操作系统\\默认安装文件夹\\", u8"操作系统\\Program Files (x86)\\a.b",
                              u8"指定安装位置\\D:\\Games", u8"指定安装位置\\\\\\server\\share", u8"x\\..a\\b..c"}) {
    const std::string text = Utf8(dest);
    // Single quotes make a TOML literal string, in which backslashes are not escapes; the text
    // reaches the reader as it stands in the list above.
    fs::path manifest = fixture.WriteManifest("[[files]]\nsource = \"a.txt\"\ndest = '" + text + "'\n");
    // The configuration holds GBK, hence the conversion before comparing. The folder must come
    // back exactly as written, the trailing backslash of the second value included.
    EXPECT_EQ(GbkToUtf8(ReadManifest(manifest).Config.FileItems()[0].Folder), text);
  }
}

// Defaults Windows takes: a nested Start-menu folder, a network path, the
// macros for the system's folders.
TEST(ManifestFolderDefaults, WhatWindowsAcceptsIsBuilt) {
  ToolsFixture fixture;
  struct Case {
    const char8_t* startMenu;
    const char8_t* installFolder;
  };
  // The rows pair two independent settings, so one manifest tests both. Among them are an empty
  // Start-menu folder and a bare drive root, `D:\`, which count as valid defaults.
  const Case cases[] = {
      {u8"公司\\产品", u8"%PROGRAMFILES%\\%产品名称%"},
      {u8"%产品名称%", u8"\\\\server\\share\\%产品名称%"},
      {u8"", u8"%SYSTEMDRIVE%\\Apps"},
      {u8"产品", u8"D:\\"},
  };
  for (const Case& c : cases) {
    const std::string startMenu = Utf8(c.startMenu), installFolder = Utf8(c.installFolder);
    // Both boxes are made read-only, the strict situation in which the user could not correct a
    // bad default in the wizard.
    fs::path manifest = fixture.WriteManifest(Utf8(u8"[product]\nname = \"演示\"\n[page.start_menu]\nfolder = '") +
                                              startMenu + "'\neditable = false\n[page.install_folder]\ndefault = '" +
                                              installFolder + "'\neditable = false\n");
    // Declared outside the macro because the check after it needs the plan. EXPECT_NO_THROW does
    // not end the test, so after an exception the loop carries on with an empty plan.
    BuildPlan plan;
    EXPECT_NO_THROW(plan = ReadManifest(manifest)) << startMenu << " " << installFolder;
    // The macro must still be in the stored value: `%产品名称%` comes back as written and not as `演示`.
    // Validation works on the expanded text, but the setting keeps the original.
    EXPECT_EQ(GbkToUtf8(plan.Config.GetValue(setting::kStartMenuPage, setting::kStartMenuFolderName)), startMenu);
  }
}

// "[uninstaller] enabled = true" alone: the builder gives the uninstaller
// the name and folder the examples use, and keeps what the manifest says.
TEST(BuilderUninstaller, EmptyNameAndFolderAreFilledIn) {
  ToolsFixture fixture;
  struct Case {
    const char8_t* manifest;
    const char8_t* name;    // the setting as built
    const char8_t* folder;
  };
  // The first two rows show that a missing key and an empty string count as the same. The next two
  // set one value each and expect the default for the other, so name and folder are filled in
  // separately.
  const Case cases[] = {
      {u8"[uninstaller]\nenabled = true\n", u8"卸载 %产品名称%", u8"操作系统\\默认安装文件夹"},
      {u8"[uninstaller]\nenabled = true\nname = ''\nfolder = ''\n", u8"卸载 %产品名称%", u8"操作系统\\默认安装文件夹"},
      {u8"[uninstaller]\nenabled = true\nname = 'Remove'\n", u8"Remove", u8"操作系统\\默认安装文件夹"},
      {u8"[uninstaller]\nenabled = true\nfolder = '程序文件夹\\x'\n", u8"卸载 %产品名称%", u8"程序文件夹\\x"},
      {u8"[uninstaller]\nenabled = false\n", u8"", u8""},  // no uninstaller: nothing added
  };
  for (const Case& c : cases) {
    // No build is run: the plan returned by ReadManifest already holds the filled-in values, with
    // the product name macro unexpanded.
    BuildPlan plan = ReadManifest(fixture.WriteManifest(Utf8(c.manifest)));
    EXPECT_EQ(GbkToUtf8(plan.Config.GetValue(setting::kCompile, setting::kUninstallerName)), Utf8(c.name))
        << Utf8(c.manifest);
    EXPECT_EQ(GbkToUtf8(plan.Config.GetValue(setting::kCompile, setting::kUninstallerFolder)), Utf8(c.folder))
        << Utf8(c.manifest);
  }
}

// One block of 1048576 bytes is sixteen times the size of a 65536-byte volume, so no volume could
// hold it. The message must name the block size, which tells the user which setting to lower.
TEST(BuilderErrors, BlockSizeThatDoesNotFitAVolume) {
  ToolsFixture fixture;
  fixture.WriteFile("product/a.txt", "a");
  fs::path manifest = fixture.WriteManifest("[build]\nblock_size = 1048576\nvolume_size = 65536\n"
                                            "[[files]]\nsource = \"a.txt\"\ndest = 'x'\n");
  try {
    fixture.Build(manifest, fixture.Root() / "media");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("block size 1048576"), std::string::npos) << e.what();
  }
}

TEST(BuilderErrors, MissingHelperLibraryIsNamed) {
  ToolsFixture fixture;
  // Removed before Images() is called, since that call is what loads the helper libraries from the
  // fixture's `runtime` folder.
  fs::remove(fixture.Root() / "runtime/codec.dll");
  try {
    fixture.Images();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("codec.dll"), std::string::npos) << e.what();
  }
}

// The uninstall program: the one named on the command line, else the one
// beside the helper libraries when the manifest enables the uninstaller.
TEST(BuilderUninstaller, ChosenFromTheHelpersFolderWhenEnabled) {
  ToolsFixture fixture;
  const fs::path helpers = fixture.Root() / "runtime";
  // Lies outside the helpers folder, so the returned path alone shows which of the two candidates
  // was chosen.
  const fs::path own = fixture.WriteFile("elsewhere/mine.exe", "MZ mine");
  // Each manifest is read as soon as it is written, so writing the second one cannot change the
  // plan made from the first.
  BuildPlan enabled = ReadManifest(fixture.WriteManifest(
      Utf8(u8"[uninstaller]\nenabled = true\nname = '卸载 %产品名称%'\nfolder = '操作系统\\默认安装文件夹'\n")));
  BuildPlan disabled = ReadManifest(fixture.WriteManifest("[product]\nname = \"x\"\n"));

  // Not built yet: the error names the place and the option.
  try {
    // The empty second argument stands for a command line that names no uninstall program. The
    // fixture has no `Uninstall.exe` among the helpers at this point, so an enabled uninstaller
    // has no source at all.
    ChooseUninstaller(enabled, {}, helpers);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("Uninstall.exe"), std::string::npos) << message;
    EXPECT_NE(message.find("--uninstaller"), std::string::npos) << message;
  }
  // A named program is returned even though the helpers folder has none, so the fallback must not
  // be looked up first. With the uninstaller disabled the result is an empty path, and the absent
  // file is no error.
  EXPECT_EQ(ChooseUninstaller(enabled, own, helpers), own);
  EXPECT_EQ(ChooseUninstaller(disabled, {}, helpers), fs::path());

  // From here on the call that threw above succeeds. The same three questions are asked again, to
  // show that the new file changes only the case where nothing was named.
  const fs::path packed = fixture.WriteFile("runtime/Uninstall.exe", "MZ uninstall program");
  EXPECT_EQ(ChooseUninstaller(enabled, {}, helpers), packed);
  EXPECT_EQ(ChooseUninstaller(enabled, own, helpers), own);
  // The file is there now, but a manifest that does not enable the uninstaller still gets none.
  EXPECT_EQ(ChooseUninstaller(disabled, {}, helpers), fs::path());
  const std::string bytes = "MZ uninstall program";
  // Follows the chosen path into the loader: the image must hold the file's bytes in full and
  // unchanged.
  EXPECT_EQ(LoadRuntimeImages(helpers / "Setup.exe", helpers, ChooseUninstaller(enabled, {}, helpers)).Uninstaller,
            Bytes(bytes.begin(), bytes.end()));
}

}  // namespace
}  // namespace anz::tools::test
