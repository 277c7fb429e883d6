// What start-up shows around the wizard, without windows: the loading bar
// for byte counts of any size, and the language chosen in the language
// dialog reaching the wizard's captions and texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "lang/BuiltInTexts.h"
#include "lang/LanguageDialog.h"
#include "ui/core/LoadingBar.h"
#include "ui/core/PageTable.h"

namespace anz {
namespace {

TEST(LoadingBar, KeepsTheProportionOfAnyByteCount) {
  constexpr std::int64_t kInt32Max = 0x7FFFFFFF;
  constexpr std::int64_t kGiB = std::int64_t(1) << 30;
  struct Case {
    std::int64_t done, total;
    int maximum, position;
  };
  const Case cases[] = {
      {0, 100, 100, 0},
      {37, 100, 100, 37},
      {1, 0, 1, 0},                  // nothing to extract: an empty bar
      {5, -3, 1, 0},
      {150, 100, 100, 100},          // more done than announced: full, no further
      {-5, 100, 100, 0},
      {kInt32Max, kInt32Max, 0x7FFFFFFF, 0x7FFFFFFF},
      {kInt32Max + 1, kInt32Max + 1, 0x40000000, 0x40000000},
      // 4 GiB and a little: the low 32 bits would give a bar of 100 bytes.
      {4 * kGiB, 4 * kGiB + 100, 0x40000019, 0x40000000},
      {5 * kGiB, 10 * kGiB, 0x50000000, 0x28000000},
      {INT64_MAX, INT64_MAX, 0x7FFFFFFF, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    BarRange bar = LoadingBarRange(c.done, c.total);
    EXPECT_EQ(bar.Maximum, c.maximum) << c.done << "/" << c.total;
    EXPECT_EQ(bar.Position, c.position) << c.done << "/" << c.total;
  }
}

class Settings : public LanguageSettings {
 public:
  std::string File;
  std::string GetProductName() const override { return "演示"; }
  std::string GetLanguageFile() const override { return File; }
  std::string GetDefaultLanguage() const override { return "中文简体"; }
  bool HasLanguageChoice() const override { return true; }
  TextList GetLanguageChoices() const override { return {"中文简体", "English"}; }
};

TfrmBasePage* const kSomePage = reinterpret_cast<TfrmBasePage*>(0x1000);

// The dialog's choice is what the wizard, built after it, shows: texts the
// chosen language has, and the built-in ones for those it lacks.
TEST(LanguageChoice, TheChosenLanguageReachesTheWizard) {
  auto path = std::filesystem::temp_directory_path() / "anz_aux_language_choice.ini";
  {
    std::ofstream(path, std::ios::binary) << "[Language]\n中文简体=CN\nEnglish=EN\n[CN]\n067=卸载\n"
                                             "[EN]\n039=Next >\n001=Welcome to %s\n";
  }
  Settings settings;
  settings.File = path.string();
  LanguagePack pack(settings);
  pack.LoadLanguage("中文简体");  // what the install wizard starts with
  auto wizardAfter = [&](int choice, DialogResult result) {
    TfrmLanguage dialog(pack);
    dialog.SelectLanguage(choice);
    dialog.FormCloseQuery(result);
    WizardNavigation navigation;
    navigation.BuildPageTable({}, pack, [](const char*) { return kSomePage; });
    return navigation;
  };

  WizardNavigation english = wizardAfter(1, DialogResult::Ok);
  EXPECT_EQ(pack.LanguageName(), "English");
  EXPECT_EQ(english.Entry(kWelcomePage).NextButton.Caption, "Next >");
  EXPECT_EQ(english.Entry(kWelcomePage).CancelButton.Caption, "取消(&C)");
  EXPECT_EQ(pack.GetText("001", BuiltInText("001")), "Welcome to 演示");
  EXPECT_EQ(pack.GetText("002", BuiltInText("002")), "欢迎使用“演示”，这个向导将指引您完成对“演示”的安装进程。");

  // Closing without OK brings back the language of before the dialog.
  WizardNavigation cancelled = wizardAfter(1, DialogResult::Cancel);
  EXPECT_EQ(pack.LanguageName(), "English");
  EXPECT_EQ(cancelled.Entry(kWelcomePage).NextButton.Caption, "Next >");
  WizardNavigation closed = wizardAfter(0, DialogResult::None);
  EXPECT_EQ(pack.LanguageName(), "English");
  EXPECT_EQ(closed.Entry(kWelcomePage).NextButton.Caption, "Next >");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace anz
