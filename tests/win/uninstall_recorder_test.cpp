/*
 * Checks what a setup leaves behind for its uninstaller: the list of files, folders and registry
 * entries, the Uninstall key, the shortcut and the data file. The first tests drive a TUnsLib
 * directly, the later ones run WriteUninstaller over a filled configuration and then look at the
 * disk and the registry. ReadDataFile decodes a saved file, so that what was recorded can be
 * compared with what reads back. Both fixtures take a new GUID for each test, and their tests need
 * write access to HKEY_LOCAL_MACHINE.
 */
#include <gtest/gtest.h>

#include "base/Errors.h"
#include "base/File.h"
#include "config/CommaList.h"
#include "engine/Uninstaller.h"
#include "engine/UnsLib.h"
#include "platform/Files.h"
#include "text/SystemNames.h"
#include "win/RegistryProbe.h"
#include "win/TestSupport.h"

namespace anz {
namespace {

// A failed read is recorded with its path and the decoding still runs. ASSERT_TRUE cannot stand
// here, because it returns without a value and this function has to return one.
UninstallData ReadDataFile(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(TryReadFileBytes(path, bytes)) << path;
  return DecodeUninstallFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(UnsLib, FolderChainRecordsOnlyCreatedFoldersOutermostFirst) {
  TempFolder temp;
  TUnsLib uns;
  uns.AddFolderChain(temp.Path());
  EXPECT_TRUE(uns.FileEntries().empty()) << "an existing folder is not recorded";

  // The doubled and the trailing backslash must not yield entries with an empty name: the path
  // gives three folders, not five.
  const std::string nested = temp.Path() + "\\新 层\\b\\\\c\\";
  uns.AddFolderChain(nested);
  const std::vector<TUNS_FILE_DATA> expected = {
      {temp.Path() + "\\新 层", kUnsFolder, 0},
      {temp.Path() + "\\新 层\\b", kUnsFolder, 0},
      {temp.Path() + "\\新 层\\b\\c", kUnsFolder, 0},
  };
  EXPECT_EQ(uns.FileEntries(), expected);
  EXPECT_TRUE(FolderExists(temp.Path() + "\\新 层\\b\\c"));

  // Only d is new here, since b was made by the call before. The list grows from three entries to
  // four, with the new one at index 3.
  uns.AddFolderChain(temp.Path() + "\\新 层\\b\\d");
  ASSERT_EQ(uns.FileEntries().size(), 4u);
  EXPECT_EQ(uns.FileEntries()[3].Path, temp.Path() + "\\新 层\\b\\d");

  // A file in the way: no folder is made, so none may be recorded for the
  // uninstaller to remove.
  ASSERT_TRUE(TryWriteFileBytes(temp.Path() + "\\挡路", "x"));
  uns.AddFolderChain(temp.Path() + "\\挡路\\子\\孙");
  EXPECT_EQ(uns.FileEntries().size(), 4u);
}

TEST(UnsLib, SavedFileReadsBackWithEveryEntry) {
  TempFolder temp;
  TUnsLib uns;
  // The temporary folder exists already, so this records one folder. It becomes entry 0 and the
  // file below entry 1, which the checks after the reading rely on.
  uns.AddFolderChain(temp.Path() + "\\产品");
  // AddFile takes the flags before the kind, whereas the TUNS_FILE_DATA rows in these tests give
  // the kind before the flags.
  uns.AddFile(temp.Path() + "\\产品\\程序.exe", kFlagOverwrite | kFlagReadOnly, kUnsFile);
  uns.AddRegistryEntry("标签\\HKEY_CURRENT_USER\\Software\\产品", "C:\\Program Files\\产品");
  uns.SetLanguageText("\"001=Hello world\",067=Uninstall");
  const std::string path = temp.Path() + "\\卸载.log";
  // Saving has to cut the old content off, or the rest of the 2000 bytes would trail the new data.
  ASSERT_TRUE(TryWriteFileBytes(path, std::string(2000, 'x')));  // an older, longer file
  uns.SaveToFile(path);

  UninstallData data = ReadDataFile(path);
  EXPECT_EQ(data.FileEntries, uns.FileEntries());
  ASSERT_EQ(data.FileEntries.size(), 2u);
  EXPECT_EQ(data.FileEntries[1].Flags, kFlagOverwrite | kFlagReadOnly);
  EXPECT_EQ(data.RegistryEntries, uns.RegistryEntries());
  EXPECT_EQ(data.LanguageText, "\"001=Hello world\",067=Uninstall");

  // SaveToFile makes no folder of its own: a path it cannot open ends in an Error, not in a
  // silently lost record.
  EXPECT_THROW(uns.SaveToFile(temp.Path() + "\\no such folder\\x.log"), Error);
}

// Members are initialized in the order they are declared, so guid must stay before keyPath and
// keyPath before key. GoogleTest builds a new fixture for each test, which gives each one its own
// key.
class UninstallKey : public ::testing::Test {
 protected:
  const std::string guid = "{" + NewGuidName() + "}";
  const std::string keyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + guid;
  ScopedTestKey key{HKEY_LOCAL_MACHINE, keyPath};
};

TEST_F(UninstallKey, SevenValuesWithAQuotedCommandTheQuietOneAndWhatSoftwareManagementReads) {
  // UninstallKeyPath puts a backslash in front, while keyPath has none, as the registry functions
  // expect.
  EXPECT_EQ(UninstallKeyPath(guid), "\\" + keyPath);
  TUnsLib uns;
  const std::string program = "C:\\Program Files\\演示\\卸载 演示.exe";
  ASSERT_TRUE(uns.WriteUninstallKey({program, "Demo", "C:\\Program Files\\演示", guid, "作者",
                                     "http://example.com/", "1.0", 5 * 1024 * 1024 + 1}));
  struct Expected {
    const char* name;
    std::string value;
  };
  // The name and the version are joined without a space, so "Demo" and "1.0" give "Demo1.0". The
  // two commands quote the program because its path holds spaces; the icon path and the folders
  // stay unquoted.
  const Expected values[] = {
      {"DisplayIcon", program},
      {"DisplayName", "Demo1.0"},
      {"DisplayVersion", "1.0"},
      {"URLInfoAbout", "http://example.com/"},
      {"Publisher", "作者"},
      {"UninstallString", "\"" + program + "\""},
      {"Install Dir", "C:\\Program Files\\演示"},
      {"QuietUninstallString", "\"" + program + "\" /S"},
      {"InstallLocation", "C:\\Program Files\\演示"},
  };
  for (const Expected& e : values) {
    auto value = QueryValue(HKEY_LOCAL_MACHINE, keyPath, e.name);
    ASSERT_TRUE(value) << e.name;
    EXPECT_EQ(value->Type, static_cast<DWORD>(REG_SZ)) << e.name;
    EXPECT_EQ(value->Text(), e.value) << e.name;
  }
  // A package manager reads the size in KB (rounded up) and whether to
  // offer Modify and Repair, which the uninstaller cannot do.
  const std::pair<const char*, DWORD> dwords[] = {{"EstimatedSize", 5 * 1024 + 1}, {"NoModify", 1}, {"NoRepair", 1}};
  // Type and size are asserted before the number is read, so a value of another kind stops the
  // test here. The size given above is 5242881 bytes, one more than 5120 KB, and rounds up to
  // 5121.
  for (const auto& [name, expected] : dwords) {
    auto value = QueryValue(HKEY_LOCAL_MACHINE, keyPath, name);
    ASSERT_TRUE(value) << name;
    ASSERT_EQ(value->Type, static_cast<DWORD>(REG_DWORD)) << name;
    ASSERT_EQ(value->Data.size(), 4u) << name;
    EXPECT_EQ(value->Dword(), expected) << name;
  }
  // Nine strings and three numbers make twelve, so a value written beyond those listed fails here.
  EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE, keyPath), 12u);
  EXPECT_EQ(uns.Header().ProductName, "Demo");
  EXPECT_EQ(uns.Header().ProductGuid, guid);
}

// The header keeps 255 bytes of the product name, while the registry keeps all 300 and the version
// after them.
TEST_F(UninstallKey, LongNameIsCutOnlyInTheHeader) {
  TUnsLib uns;
  const std::string longName(300, 'N');
  ASSERT_TRUE(uns.WriteUninstallKey({"C:\\u.exe", longName, "C:\\", guid, "", "", "2.5"}));
  EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, keyPath, "DisplayName")->Text(), longName + "2.5");
  EXPECT_EQ(uns.Header().ProductName, std::string(255, 'N'));
}

TEST(EstimatedSizeKb, RoundsUpAndSaturates) {
  EXPECT_EQ(EstimatedSizeKb(0), 0u);
  EXPECT_EQ(EstimatedSizeKb(1), 1u);
  EXPECT_EQ(EstimatedSizeKb(1024), 1u);
  EXPECT_EQ(EstimatedSizeKb(1025), 2u);
  // 2^50 bytes are 2^40 KB, too many for a 32-bit registry number. The result stops at the largest
  // one instead of wrapping round to 0.
  EXPECT_EQ(EstimatedSizeKb(std::int64_t(1) << 50), 0xFFFFFFFFu);
}

// An identifier that names no key of its own would write the product's
// values into the shared Uninstall key (empty) or into another product's.
TEST_F(UninstallKey, AnIdentifierThatNamesNoKeyOfItsOwnWritesNothing) {
  const std::string shared = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  // This one starts with the fixture's own GUID, so a write that let it through would create
  // keyPath on the way, and the last check of the test would see it.
  const std::string other = guid + "\\..\\" + guid;
  for (const std::string& bad : {std::string(), std::string("\\"), other}) {
    TUnsLib uns;
    EXPECT_FALSE(uns.WriteUninstallKey({"C:\\u.exe", "Demo", "C:\\", bad, "", "", "1.0"})) << bad;
  }
  EXPECT_FALSE(QueryValue(HKEY_LOCAL_MACHINE, shared, "UninstallString"));
  EXPECT_FALSE(QueryValue(HKEY_LOCAL_MACHINE, shared, "DisplayName"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, keyPath));
}

TEST(UninstallerShortcutName, TranslatedWordReplacesTheLeadingWord) {
  struct Case {
    const char* configured;
    const char* language;
    const char* word;
    const char* expected;
  };
  // 卸载 takes four bytes in GBK, so "卸载 Demo" loses its first four and gains "Uninstall". "Remove
  // Demo" does not hold that word and is kept, while "Demo 卸载" holds it further on and loses
  // "Demo" instead.
  const Case cases[] = {
      {"卸载 Demo", "English", "Uninstall", "Uninstall Demo"},
      {"卸载 Demo", "", "Uninstall", "卸载 Demo"},       // no language chosen
      {"卸载 Demo", "English", "", "卸载 Demo"},         // no "067": keep the configured name
      {"Remove Demo", "English", "Uninstall", "Remove Demo"},
      {"Demo 卸载", "English", "X", "X 卸载"},           // the first four bytes go all the same
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UninstallerShortcutName(c.configured, c.language, c.word), c.expected)
        << c.configured << " / " << c.language << " / " << c.word;
  }
}

// A language file in a temporary folder, chosen by name.
class FileLanguageSettings : public LanguageSettings {
 public:
  // Tests that want no translation pass an empty path and do not call LoadLanguage.
  explicit FileLanguageSettings(std::string path) : path_(std::move(path)) {}
  std::string GetProductName() const override { return "Demo"; }
  std::string GetLanguageFile() const override { return path_; }
  std::string GetDefaultLanguage() const override { return "English"; }
  bool HasLanguageChoice() const override { return false; }
  TextList GetLanguageChoices() const override { return {"English"}; }

 private:
  std::string path_;
};

// Holds a complete input for WriteUninstaller: an enabled uninstaller, product details, an install
// folder, a Start menu group and a program image. The tests change single settings before the
// call. The shortcut base lies in the temporary folder too, which keeps the real Start menu out of
// it.
class WriteUninstallerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    auto set = [this](std::string_view section, std::string_view key, std::string value) {
      config.SectionItems().push_back({std::string(section), 0, std::string(key), std::move(value)});
    };
    set("", "产品名称", "Demo");
    set("", "产品版本号", "1.0");
    set("", "作者名称", "作者");
    set("", "作者网站", "http://example.com/");
    set("Compile", "卸载程序", "启用");
    set("Compile", "卸载程序名称", "卸载 %产品名称%");
    set("Compile", "卸载程序存放位置", "操作系统\\默认安装文件夹\\卸载\\新");
    set("Compile", "卸载程序快捷方式存放位置", "开始菜单");
    config.SetProductGuid(guid);
    parms.InstallFolder = temp.Path() + "\\Demo";
    parms.CreateStartMenu = 1;
    parms.StartMenuFolder = "演示 组";
    bases.Programs = temp.Path() + "\\Programs";
    // Both folders are made beforehand, so neither may turn up among the recorded entries; only
    // what WriteUninstaller creates below them does.
    CreateFolderChain(parms.InstallFolder);
    CreateFolderChain(bases.Programs);
    // English leads to the section [EN], which holds the texts. 067 stands before 001 on purpose:
    // the data file is expected to keep the order of the language file, not to sort it.
    ASSERT_TRUE(TryWriteFileBytes(temp.Path() + "\\lang.ini",
                               "[Language]\r\nEnglish=EN\r\n[EN]\r\n067=Uninstall\r\n001=Hello world\r\n"));
  }

  TempFolder temp;
  TCompileInfo config;
  TINSTALL_PROCESS_PARMS parms;
  ShortcutBases bases;
  // Must stay before key, whose initializer reads it.
  const std::string guid = "{" + NewGuidName() + "}";
  ScopedTestKey key{HKEY_LOCAL_MACHINE,
                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + guid};
  // The zero byte and 0xFF show that the image is written as raw bytes, neither ended at a zero
  // nor converted as text.
  const std::vector<std::uint8_t> image = {'M', 'Z', 0, 1, 2, 0xFF};
  MapEnvironment environment;
};

TEST_F(WriteUninstallerRun, WritesProgramShortcutKeyAndDataFile) {
  FileLanguageSettings settings(temp.Path() + "\\lang.ini");
  LanguagePack language(settings);
  language.LoadLanguage("English");
  ASSERT_EQ(language.GetRawText("067"), "Uninstall");
  TUnsLib uns;
  // Stands for a file the setup installed earlier. It is only recorded, not created, and must stay
  // first in the saved list.
  uns.AddFile(parms.InstallFolder + "\\app.exe", kFlagOverwrite, kUnsFile);
  WriteUninstaller({config, parms, image, language, environment, bases}, uns);

  const std::string folder = parms.InstallFolder + "\\卸载\\新";
  std::string program;
  ASSERT_TRUE(TryReadFileBytes(folder + "\\卸载 Demo.exe", program)) << "the program keeps the configured name";
  EXPECT_EQ(program, std::string(image.begin(), image.end()));
  const std::string link = bases.Programs + "\\演示 组\\Uninstall Demo.lnk";
  EXPECT_TRUE(FileExists(link)) << "only the shortcut carries the translated name";
  EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, key.Subkey(), "UninstallString")->Text(),
            "\"" + folder + "\\卸载 Demo.exe\"");

  UninstallData data = ReadDataFile(folder + "\\卸载 Demo.log");
  EXPECT_EQ(data.Header.ProductName, "Demo");
  EXPECT_EQ(data.Header.ProductGuid, guid);
  // The order is that of the steps: the earlier entry, the folders made for the program, the group
  // folder, then the shortcut in it.
  const std::vector<TUNS_FILE_DATA> expected = {
      {parms.InstallFolder + "\\app.exe", kUnsFile, kFlagOverwrite},
      {parms.InstallFolder + "\\卸载", kUnsFolder, 0},
      {folder, kUnsFolder, 0},
      {bases.Programs + "\\演示 组", kUnsFolder, 0},
      {link, kUnsFile, 0},
  };
  EXPECT_EQ(data.FileEntries, expected) << "neither the program nor the data file is recorded";
  // The entry with a space is quoted as a whole; the one without stays bare. Reading the list back
  // must give the language table again.
  EXPECT_EQ(data.LanguageText, "067=Uninstall,\"001=Hello world\"");
  EXPECT_EQ(ReadCommaList(data.LanguageText), language.Table().Entries());
}

// A package from elsewhere with an enabled uninstaller whose name or folder
// is empty: the program goes into the install folder as "卸载 <product>",
// not to the drive's root as ".exe". Each row empties one setting or both.
TEST_F(WriteUninstallerRun, AnEmptyNameOrFolderTakesTheDefault) {
  struct Case {
    const char* name;
    const char* folder;
    std::string expectedProgram;  // below the install folder
  };
  const Case cases[] = {
      {"", "", "\\卸载 Demo.exe"},
      {"", "操作系统\\默认安装文件夹\\bin", "\\bin\\卸载 Demo.exe"},
      {"Remove", "", "\\Remove.exe"},
  };
  FileLanguageSettings settings("");
  LanguagePack language(settings);
  // The three program paths differ, so a file left by one row cannot satisfy the next. The
  // registry value is the same one each time and has to be overwritten.
  for (const Case& c : cases) {
    config.SetValue("Compile", "卸载程序名称", c.name);
    config.SetValue("Compile", "卸载程序存放位置", c.folder);
    TUnsLib uns;
    WriteUninstaller({config, parms, image, language, environment, bases}, uns);
    const std::string program = parms.InstallFolder + c.expectedProgram;
    EXPECT_TRUE(FileExists(program)) << program;
    // Cutting the four characters of ".exe" gives the base name, which the data file beside the
    // program shares.
    EXPECT_TRUE(FileExists(program.substr(0, program.size() - 4) + ".log")) << program;
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, key.Subkey(), "UninstallString")->Text(), "\"" + program + "\"");
  }
}

TEST_F(WriteUninstallerRun, WithoutALanguageTheNameAndTextStayPlain) {
  FileLanguageSettings settings("");
  LanguagePack language(settings);  // no language chosen
  TUnsLib uns;
  WriteUninstaller({config, parms, {}, language, environment, bases}, uns);
  const std::string folder = parms.InstallFolder + "\\卸载\\新";
  // Starts filled, so that the check below proves the read emptied it.
  std::string program = "not empty";
  ASSERT_TRUE(TryReadFileBytes(folder + "\\卸载 Demo.exe", program));
  EXPECT_TRUE(program.empty()) << "an empty image gives an empty program file";
  EXPECT_TRUE(FileExists(bases.Programs + "\\演示 组\\卸载 Demo.lnk"));
  EXPECT_EQ(ReadDataFile(folder + "\\卸载 Demo.log").LanguageText, "");
}

TEST_F(WriteUninstallerRun, DisabledUninstallerWritesNothing) {
  config.SetValue("Compile", "卸载程序", "否");
  FileLanguageSettings settings("");
  LanguagePack language(settings);
  TUnsLib uns;
  WriteUninstaller({config, parms, image, language, environment, bases}, uns);
  EXPECT_FALSE(FolderExists(parms.InstallFolder + "\\卸载"));
  EXPECT_FALSE(FolderExists(bases.Programs + "\\演示 组"));
  // This holds only because ScopedTestKey does not create the key when it is constructed.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, key.Subkey()));
  EXPECT_TRUE(uns.FileEntries().empty());
}

TEST_F(WriteUninstallerRun, UnwritableProgramFileEndsTheStep) {
  // The text after the first backslash is taken as an absolute folder. A plain file has that name,
  // so the program cannot be written below it.
  config.SetValue("Compile", "卸载程序存放位置", "指定安装位置\\" + temp.Path() + "\\file.txt");
  ASSERT_TRUE(TryWriteFileBytes(temp.Path() + "\\file.txt", "a file where the folder should be"));
  FileLanguageSettings settings("");
  LanguagePack language(settings);
  TUnsLib uns;
  EXPECT_THROW(WriteUninstaller({config, parms, image, language, environment, bases}, uns),
               Error);
  // A key written first would leave an uninstall command that leads to no program.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, key.Subkey())) << "the key comes after the program";
}

}  // namespace
}  // namespace anz
