#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lang/BuiltInTexts.h"
#include "lang/CompileInfoLanguage.h"
#include "lang/LanguageDialog.h"
#include "lang/LanguageFile.h"
#include "lang/LanguagePack.h"
#include "lang/Localize.h"

namespace anz {
namespace {

TEST(LanguageFile, ReadingRules) {
  const std::string text =
      "stray=before any section\r\n"
      "[Texts]\r\n"
      "  001  =  Hello world  \r\n"
      "002=\"quoted  \"\n"
      "003='single'\r"
      "004=\"mismatched'\n"
      "005=\"\n"
      "006=a=b\n"
      "; 007=commented out\n"
      "no equals sign here\n"
      " = empty key\n"
      "Key8=first\n"
      "KEY8=second\n"
      "[broken\n"
      "010=still in Texts\n"
      "[ texts ]\n"
      "009=second section of the same name\n";
  LanguageFile file(text);
  struct Case { const char* key; const char* value; };
  const Case cases[] = {
      {"001", "Hello world"}, {"002", "quoted  "},      {"003", "single"},
      {"004", "\"mismatched'"}, {"005", "\""},          {"006", "a=b"},
      {"; 007", ""},          {"key8", "first"},        {"009", ""},
      {"010", "still in Texts"}, {"stray", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(file.ReadString("TEXTS", c.key), c.value) << c.key;
  EXPECT_EQ(file.ReadSectionKeys("texts"),
            (TextList{"001", "002", "003", "004", "005", "006", "Key8", "KEY8", "010"}));
  EXPECT_TRUE(file.ReadSectionKeys("absent").empty());
  EXPECT_EQ(file.ReadString("absent", "001"), "");
}

TEST(LanguageFile, CutsValuesAt2047Bytes) {
  std::string exact(2047, 'x');
  std::string longer = std::string(2047, 'y') + "zz";
  LanguageFile file("[S]\nexact=" + exact + "\nlong=" + longer + "\nquoted=\"" + longer + "\"\n");
  EXPECT_EQ(file.ReadString("S", "exact"), exact);
  EXPECT_EQ(file.ReadString("S", "long"), std::string(2047, 'y'));
  EXPECT_EQ(file.ReadString("S", "quoted"), std::string(2047, 'y'));
}

TEST(LanguageFile, GbkNamesAndValues) {
  // "\x81\x5D" is a GBK character whose trail byte is "]".
  const std::string name = "\x81\x5D" "中文";
  LanguageFile file("[Language]\n中文简体=" + name + "\n[" + name + "]\n001=确定\n");
  EXPECT_EQ(file.ReadString("Language", "中文简体"), name);
  EXPECT_TRUE(file.HasSection(name));
  EXPECT_EQ(file.ReadString(name, "001"), "确定");
}

TEST(LanguageFile, LoadsFromDiskAndReportsMissingFile) {
  auto path = std::filesystem::temp_directory_path() / "anz_lang_file_test.ini";
  { std::ofstream(path, std::ios::binary) << "[A]\nk = v\n"; }
  LanguageFile file;
  ASSERT_TRUE(file.Load(path.string()));
  EXPECT_EQ(file.ReadString("a", "K"), "v");
  std::filesystem::remove(path);
  EXPECT_FALSE(file.Load(path.string()));
  EXPECT_EQ(file.ReadString("a", "K"), "");
}

class FakeSettings : public LanguageSettings {
 public:
  std::string ProductName = "Demo";
  std::string LanguageFilePath;
  std::string DefaultLanguage = "中文简体";
  bool Choice = false;
  TextList Choices;

  std::string GetProductName() const override { return ProductName; }
  std::string GetLanguageFile() const override { return LanguageFilePath; }
  std::string GetDefaultLanguage() const override { return DefaultLanguage; }
  bool HasLanguageChoice() const override { return Choice; }
  TextList GetLanguageChoices() const override { return Choices; }
};

// A language file with English (complete for the dialog), Deutsch (no text
// for the OK button) and an entry naming a section the file lacks.
const char kLanguageFileText[] =
    "[Language]\n"
    "English=EN\n"
    "Deutsch=DE\n"
    "Missing=NoSuchSection\n"
    "[EN]\n"
    "052 = Language\n"
    "053=Choose the language of %s\n"
    "058=OK\n"
    "040=Cancel\n"
    "001=Welcome to %S\n"
    "002=a=b\n"
    "001=Second welcome\n"
    "[DE]\n"
    "052=Sprache\n"
    "053=Sprache waehlen\n"
    "040=Abbrechen\n";

class LanguagePackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("anz_lang_pack_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
    std::ofstream(path_, std::ios::binary) << kLanguageFileText;
    settings_.LanguageFilePath = path_.string();
  }
  void TearDown() override { std::filesystem::remove(path_); }

  std::filesystem::path path_;
  FakeSettings settings_;
  LanguagePack pack_{settings_};
};

TEST_F(LanguagePackTest, LoadsTheSectionInLineOrder) {
  pack_.LoadLanguage("english");
  EXPECT_EQ(pack_.LanguageName(), "english");
  // A repeated key is listed twice, each time with its first value.
  EXPECT_EQ(pack_.Table().Entries(),
            (TextList{"052=Language", "053=Choose the language of %s", "058=OK", "040=Cancel",
                      "001=Welcome to %S", "002=a=b", "001=Welcome to %S"}));
  EXPECT_EQ(pack_.GetRawText("002"), "a=b");
}

TEST_F(LanguagePackTest, GetTextReplacesTheProductName) {
  pack_.LoadLanguage("English");
  settings_.ProductName = "100%s Pro";
  EXPECT_EQ(pack_.GetText("001", "unused"), "Welcome to 100%s Pro");
  EXPECT_EQ(pack_.GetText("053", ""), "Choose the language of 100%s Pro");
  EXPECT_EQ(pack_.GetText("099", "Built-in %s and %S"), "Built-in 100%s Pro and 100%s Pro");
  EXPECT_EQ(pack_.GetText("", "no hint: %s"), "no hint: 100%s Pro");
  EXPECT_EQ(pack_.GetRawText("001"), "Welcome to %S");
  EXPECT_EQ(pack_.GetRawText("099"), "");
  EXPECT_EQ(pack_.GetRawText("05"), "");  // the name must match as a whole
}

TEST_F(LanguagePackTest, UnknownLanguageOrFileLeavesTheTable) {
  pack_.LoadLanguage("English");
  pack_.LoadLanguage("Francais");
  EXPECT_EQ(pack_.LanguageName(), "Francais");
  EXPECT_EQ(pack_.GetRawText("058"), "OK");

  settings_.LanguageFilePath = (path_.string() + ".absent");
  pack_.LoadLanguage("Deutsch");
  EXPECT_EQ(pack_.LanguageName(), "Deutsch");
  EXPECT_EQ(pack_.GetRawText("058"), "OK");

  settings_.LanguageFilePath.clear();
  pack_.LoadLanguage("Deutsch");
  EXPECT_EQ(pack_.GetRawText("058"), "OK");
}

TEST_F(LanguagePackTest, MissingSectionEmptiesTheTable) {
  pack_.LoadLanguage("English");
  pack_.LoadLanguage("Missing");
  EXPECT_TRUE(pack_.Table().Empty());
  EXPECT_EQ(pack_.GetText("058", "确定(&O)"), "确定(&O)");
}

TEST_F(LanguagePackTest, ChooseLanguageWithoutChoiceLoadsTheDefault) {
  int dialogs = 0;
  settings_.DefaultLanguage = "Deutsch";
  ChooseLanguage(pack_, [&] { ++dialogs; });
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(pack_.LanguageName(), "Deutsch");
  EXPECT_EQ(pack_.GetRawText("052"), "Sprache");
}

TEST_F(LanguagePackTest, ChooseLanguageWithChoiceOnlyRunsTheDialog) {
  int dialogs = 0;
  settings_.Choice = true;
  ChooseLanguage(pack_, [&] { ++dialogs; });
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(pack_.LanguageName(), "");
  EXPECT_TRUE(pack_.Table().Empty());
}

TEST_F(LanguagePackTest, DefaultLanguageWithoutLanguageFile) {
  settings_.LanguageFilePath.clear();
  ChooseLanguage(pack_, nullptr);
  EXPECT_EQ(pack_.LanguageName(), "中文简体");
  EXPECT_TRUE(pack_.Table().Empty());
  EXPECT_EQ(pack_.GetText("059", BuiltInText("059")), "“Demo”安装向导");
}

TEST_F(LanguagePackTest, DialogOpensWithTheFirstLanguageApplied) {
  settings_.Choices = {"English", "Deutsch"};
  TfrmLanguage dialog(pack_);
  EXPECT_EQ(dialog.PreviousLanguage, "");
  EXPECT_EQ(dialog.cb_LanguageItems, settings_.Choices);
  EXPECT_EQ(dialog.cb_LanguageItemIndex, 0);
  EXPECT_EQ(pack_.LanguageName(), "English");
  EXPECT_EQ(dialog.Form.Text, "Language");
  EXPECT_EQ(dialog.Label1.Text, "Choose the language of Demo");
  EXPECT_EQ(dialog.BitBtn1.Text, "OK");
  EXPECT_EQ(dialog.BitBtn2.Text, "Cancel");

  // German lacks the OK text: the English wording stays.
  dialog.SelectLanguage(1);
  EXPECT_EQ(pack_.LanguageName(), "Deutsch");
  EXPECT_EQ(dialog.Form.Text, "Sprache");
  EXPECT_EQ(dialog.BitBtn1.Text, "OK");
  EXPECT_EQ(dialog.BitBtn2.Text, "Abbrechen");
}

TEST_F(LanguagePackTest, CancelRestoresThePreviousLanguageName) {
  settings_.Choices = {"English", "Deutsch"};
  TfrmLanguage dialog(pack_);
  dialog.SelectLanguage(1);
  EXPECT_TRUE(dialog.FormCloseQuery(DialogResult::Cancel));
  EXPECT_EQ(pack_.LanguageName(), "");
  EXPECT_EQ(pack_.GetRawText("052"), "Sprache");  // the last choice's texts stay
}

TEST_F(LanguagePackTest, OkKeepsTheChoiceAndALaterDialogRemembersIt) {
  settings_.Choices = {"English", "Deutsch"};
  {
    TfrmLanguage dialog(pack_);
    dialog.SelectLanguage(1);
    EXPECT_TRUE(dialog.FormCloseQuery(DialogResult::Ok));
  }
  EXPECT_EQ(pack_.LanguageName(), "Deutsch");
  TfrmLanguage again(pack_);
  EXPECT_EQ(again.PreviousLanguage, "Deutsch");
  EXPECT_EQ(pack_.LanguageName(), "English");
  again.FormCloseQuery(DialogResult::None);  // the window's close box
  EXPECT_EQ(pack_.LanguageName(), "Deutsch");
  EXPECT_EQ(pack_.GetRawText("052"), "Sprache");
}

TEST_F(LanguagePackTest, DialogWithoutLanguagesKeepsItsBuiltInTexts) {
  TfrmLanguage dialog(pack_);
  EXPECT_TRUE(dialog.cb_LanguageItems.empty());
  EXPECT_EQ(dialog.cb_LanguageItemIndex, -1);
  EXPECT_EQ(pack_.LanguageName(), "");
  EXPECT_EQ(dialog.Form.Text, BuiltInText("052"));
  EXPECT_EQ(dialog.BitBtn1.Text, BuiltInText("058"));
}

TEST_F(LanguagePackTest, LocalizeLabelsHidesEmptyLabelsOnly) {
  pack_.LoadLanguage("English");
  LocalizableControl title{"Label1", ControlKind::Label, "001", "built-in"};
  LocalizableControl noHint{"Label2", ControlKind::Label, "", "for %s"};
  LocalizableControl empty{"Label3", ControlKind::Label, "099", ""};
  LocalizableControl hidden{"Label4", ControlKind::Label, "058", "x"};
  hidden.Visible = false;
  LocalizableControl button{"bNext", ControlKind::Button, "058", "下一步"};
  LocalizeLabels(pack_, {&title, &noHint, &empty, &hidden, &button});
  EXPECT_EQ(title.Text, "Welcome to Demo");
  EXPECT_TRUE(title.Visible);
  EXPECT_EQ(noHint.Text, "for Demo");
  EXPECT_FALSE(empty.Visible);
  EXPECT_EQ(hidden.Text, "OK");
  EXPECT_FALSE(hidden.Visible);  // the pass never shows a label
  EXPECT_EQ(button.Text, "下一步");

  LocalizeControl(pack_, button);
  EXPECT_EQ(button.Text, "OK");
}

TEST_F(LanguagePackTest, ReadsTheLanguageSettingsOfTheConfiguration) {
  TCompileInfo config;
  config.SectionItems() = {{"", 0, "产品名称", "演示"},
                           {"Compile", 2, "多语言包", "English, \"Deutsch\""}};
  TCOMPILE_FILE_DATA languageFile;
  languageFile.Kind = kLanguageFile;
  languageFile.Path = path_.string();
  config.FileItems().push_back(languageFile);
  CompileInfoLanguageSettings settings(config);
  LanguagePack pack(settings);

  int dialogs = 0;
  ChooseLanguage(pack, [&] {
    ++dialogs;
    TfrmLanguage dialog(pack);
    EXPECT_EQ(dialog.cb_LanguageItems, (TextList{"English", "Deutsch"}));
    dialog.FormCloseQuery(DialogResult::Ok);
  });
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(pack.LanguageName(), "English");
  EXPECT_EQ(pack.GetText("053", ""), "Choose the language of 演示");

  // One language and no comma: loaded without the dialog.
  config.SetValue("Compile", "多语言包", "Deutsch");
  ChooseLanguage(pack, [&] { ++dialogs; });
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(pack.LanguageName(), "Deutsch");
  EXPECT_EQ(pack.GetRawText("052"), "Sprache");
}

TEST(BuiltInTexts, HoldsTheDesignedWording) {
  EXPECT_EQ(BuiltInText("003"),
            "在开始安装之前，建议先关闭其它应用程序，这将使安装向导能顺利安装所有文件。\r\r"
            "点击[下一步(&N)>]将继续。");
  EXPECT_EQ(BuiltInText("064"), "  创建快捷方式到桌面");
  EXPECT_EQ(BuiltInText("040"), BuiltInText("060"));
  for (const char* none : {"008", "044", "063", "065", "067", "071", "073", ""}) {
    EXPECT_EQ(BuiltInText(none), "") << none;
  }
  int defined = 0;
  for (int id = 1; id <= 72; ++id) {
    char text[4];
    std::snprintf(text, sizeof text, "%03d", id);
    if (!BuiltInText(text).empty()) ++defined;
  }
  EXPECT_EQ(defined, 59);  // the table's identifiers with a built-in text
}

}  // namespace
}  // namespace anz
