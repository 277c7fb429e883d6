// The wizard's behaviour without windows: page table, navigation, button
// states, close decisions, progress percentages, finish-page rows, and the
// document text shown where no HTML view exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lang/LanguagePack.h"
#include "ui/core/ChoicePages.h"
#include "ui/core/DocumentText.h"
#include "ui/core/FinishOptions.h"
#include "ui/core/PageTable.h"

namespace anz {
namespace {

class Settings : public LanguageSettings {
 public:
  std::string File;
  std::string GetProductName() const override { return "演示"; }
  std::string GetLanguageFile() const override { return File; }
  std::string GetDefaultLanguage() const override { return "English"; }
  bool HasLanguageChoice() const override { return false; }
  TextList GetLanguageChoices() const override { return {}; }
};

// Any non-null pointer stands for a page that could be made.
TfrmBasePage* const kSomePage = reinterpret_cast<TfrmBasePage*>(0x1000);

WizardNavigation Navigation(const TextList& markers, const LanguagePack& pack,
                            const WizardNavigation::PageFactory& factory = [](const char*) { return kSomePage; }) {
  WizardNavigation navigation;
  navigation.BuildPageTable(markers, pack, factory);
  return navigation;
}

class PageTableTest : public ::testing::Test {
 protected:
  Settings settings_;
  LanguagePack pack_{settings_};
};

TEST_F(PageTableTest, TenEntriesInTableOrderEnabledByTheirMarkers) {
  WizardNavigation nav = Navigation({"安装协议", "安装进程", "安装结束"}, pack_);
  ASSERT_EQ(nav.Pages().size(), 10u);
  const bool expected[10] = {false, true, false, false, false, false, false, false, true, true};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(nav.Entry(i).PageIndex, i);
    EXPECT_EQ(nav.Entry(i).Enabled, expected[i]) << "position " << i;
  }
}

TEST_F(PageTableTest, APageWhoseClassIsNotRegisteredIsNeverEnabled) {
  WizardNavigation nav = Navigation({"欢迎页面", "安装组件包", "安装结束"}, pack_, [](const char* name) {
    return std::string(name) == "TfrmComponent" ? nullptr : kSomePage;
  });
  EXPECT_EQ(nav.Entry(kComponentPage).Form, nullptr);
  EXPECT_FALSE(nav.Entry(kComponentPage).Enabled);
  EXPECT_EQ(nav.NextPageIndex(), kFinishPage);
}

TEST_F(PageTableTest, NavigationEdgeCases) {
  struct Case {
    const char* what;
    TextList markers;
    int from;
    bool next;  // else previous
    int expected;
  };
  const Case cases[] = {
      {"no welcome marker: Next from the welcome page finds the first enabled page",
       {"安装协议", "安装结束"}, kWelcomePage, true, kAgreementPage},
      {"no welcome marker: Previous from the first enabled page stays", {"安装协议", "安装结束"},
       kAgreementPage, false, kAgreementPage},
      {"nothing enabled after the current page: Next stays", {"欢迎页面", "安装结束"}, kFinishPage, true,
       kFinishPage},
      {"no progress marker: Next on the ready page passes over it", {"确认安装", "安装结束"}, kReadyPage, true,
       kFinishPage},
      {"Previous skips pages that are not enabled", {"欢迎页面", "安装文件夹", "确认安装"}, kReadyPage, false,
       kInstallFolderPage},
      {"the component page comes before the install-folder page", {"安装文件夹", "安装组件包"}, kWelcomePage,
       true, kComponentPage},
      {"Next from before the first position", {"欢迎页面"}, -1, true, kWelcomePage},
      {"Previous from outside the table does nothing", {"欢迎页面"}, 10, false, 10},
  };
  for (const Case& c : cases) {
    WizardNavigation nav = Navigation(c.markers, pack_);
    nav.CurrentPage = c.from;
    int result = c.next ? nav.NextPageIndex() : nav.PreviousPageIndex();
    EXPECT_EQ(result, c.expected) << c.what;
    EXPECT_EQ(nav.CurrentPage, c.expected) << c.what;
  }
}

TEST_F(PageTableTest, ButtonStatesPerPage) {
  struct Buttons {
    bool prevEnabled, prevVisible;
    const char* prev;
    bool nextEnabled, nextVisible;
    const char* next;
    bool cancelEnabled, cancelVisible;
    const char* cancel;
  };
  const Buttons start{true, true, "<-上一步(&P)", true, true, "下一步(&N)->", true, true, "取消(&C)"};
  Buttons expected[10] = {start, start, start, start, start, start, start, start, start, start};
  expected[kWelcomePage].prevEnabled = expected[kWelcomePage].prevVisible = false;
  expected[kAgreementPage].next = "我同意(&T)";
  expected[kReadyPage].next = "安装(&I)";
  expected[kProgressPage].prevEnabled = expected[kProgressPage].nextEnabled = false;
  expected[kProgressPage].cancelEnabled = false;
  expected[kFinishPage] = {false, false, "<-上一步(&P)", false, false, "下一步(&N)->", true, true, "完成(&F)"};

  WizardNavigation nav = Navigation({}, pack_);
  for (int i = 0; i < 10; ++i) {
    const TPAGE_CHILD_FORM_DATA& e = nav.Entry(i);
    const Buttons& b = expected[i];
    EXPECT_EQ(e.PrevButton.Enabled, b.prevEnabled) << i;
    EXPECT_EQ(e.PrevButton.Visible, b.prevVisible) << i;
    EXPECT_EQ(e.PrevButton.Caption, b.prev) << i;
    EXPECT_EQ(e.NextButton.Enabled, b.nextEnabled) << i;
    EXPECT_EQ(e.NextButton.Visible, b.nextVisible) << i;
    EXPECT_EQ(e.NextButton.Caption, b.next) << i;
    EXPECT_EQ(e.CancelButton.Enabled, b.cancelEnabled) << i;
    EXPECT_EQ(e.CancelButton.Visible, b.cancelVisible) << i;
    EXPECT_EQ(e.CancelButton.Caption, b.cancel) << i;
  }
}

TEST_F(PageTableTest, CaptionsComeFromTheLanguageTable) {
  auto path = std::filesystem::temp_directory_path() / "anz_wizard_captions.ini";
  {
    std::ofstream(path, std::ios::binary) << "[Language]\nEnglish=EN\n[EN]\n039=Next >\n041=I &agree\n043=%s done\n";
  }
  settings_.File = path.string();
  pack_.LoadLanguage("English");
  WizardNavigation nav = Navigation({}, pack_);
  EXPECT_EQ(nav.Entry(kWelcomePage).NextButton.Caption, "Next >");
  EXPECT_EQ(nav.Entry(kAgreementPage).NextButton.Caption, "I &agree");
  EXPECT_EQ(nav.Entry(kFinishPage).CancelButton.Caption, "演示 done");
  EXPECT_EQ(nav.Entry(kReadyPage).NextButton.Caption, "安装(&I)");  // no text in the table: built in
  std::filesystem::remove(path);
}

TEST_F(PageTableTest, CloseRequestsPerPage) {
  WizardNavigation nav = Navigation({}, pack_);
  struct Case {
    int page;
    CloseDecision expected;
  };
  const Case cases[] = {{kWelcomePage, CloseDecision::Ask},      {kReadyPage, CloseDecision::Ask},
                        {kProgressPage, CloseDecision::Refuse}, {kFinishPage, CloseDecision::Close}};
  for (const Case& c : cases) {
    nav.BeginShow(c.page);
    if (c.page == kProgressPage) {
      EXPECT_EQ(nav.OnCloseRequest(), CloseDecision::Refuse) << "while the run is inside EnterPage";
      continue;
    }
    nav.EndShow(c.page);
    EXPECT_EQ(nav.OnCloseRequest(), c.expected) << c.page;
  }
  // Going back from the finish state to a page asks again.
  nav.BeginShow(kReadyPage);
  nav.EndShow(kReadyPage);
  EXPECT_EQ(nav.CloseState, kCloseAsks);
}

TEST(ProgressPercent, RoundsHalvesToEvenAndHandlesOddTotals) {
  struct Case {
    std::int64_t done, total;
    int percent, bar;
  };
  const Case cases[] = {
      {0, 100, 0, 0},          {1, 200, 0, 0},        {3, 200, 2, 2},      {5, 200, 2, 2},
      {7, 200, 4, 4},          {199, 200, 100, 100},  {100, 100, 100, 100}, {101, 100, 101, 100},
      {250, 100, 250, 100},    {0, 0, 0, 0},          {1, 0, 100, 100},    {5, -1, 100, 100},
      {3000000000000LL, 6000000000000LL, 50, 50},     {9000000000LL, 8000000000LL, 112, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
    EXPECT_EQ(ProgressBarPosition(c.done, c.total), c.bar) << c.done << "/" << c.total;
  }
}

TEST(FinishOptions, RowsInTheirOrderWithCaptionAndTarget) {
  TINSTALL_PROCESS_PARMS parms;
  parms.RunApplication = parms.SetHomePage = parms.OpenReadme = 1;
  parms.ApplicationAction = "运行 %s,C:\\app\\demo.exe";
  parms.HomePageAction = "\"Home, sweet\",https://example.com";
  parms.ReadmeAction = ",readme.txt";
  std::vector<FinishOption> rows = BuildFinishOptions(parms);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Kind, kRunApplicationAction);
  EXPECT_EQ(rows[0].Caption, "运行");  // an unquoted item ends at a blank
  EXPECT_EQ(rows[1].Kind, kSetHomePageAction);
  EXPECT_EQ(rows[1].Caption, "Home, sweet");
  EXPECT_EQ(rows[1].ActionTarget, "https://example.com");
  EXPECT_EQ(rows[2].Kind, kOpenReadmeAction);
  EXPECT_EQ(rows[2].Caption, "");  // shown as a box without a label
  EXPECT_EQ(rows[2].ActionTarget, "readme.txt");

  parms.SetHomePage = 0;
  rows = BuildFinishOptions(parms);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].Kind, kOpenReadmeAction);
  EXPECT_TRUE(BuildFinishOptions(TINSTALL_PROCESS_PARMS{}).empty());
}

TEST(FinishOptions, EachBoxDrivesItsOwnFlag) {
  struct Case {
    int kind;
    std::uint8_t TINSTALL_PROCESS_PARMS::*flag;
  };
  const Case cases[] = {{kRunApplicationAction, &TINSTALL_PROCESS_PARMS::RunApplication},
                        {kSetHomePageAction, &TINSTALL_PROCESS_PARMS::SetHomePage},
                        {kOpenReadmeAction, &TINSTALL_PROCESS_PARMS::OpenReadme}};
  for (const Case& c : cases) {
    TINSTALL_PROCESS_PARMS parms;
    parms.RunApplication = parms.SetHomePage = parms.OpenReadme = 1;
    SetEndActionFlag(parms, c.kind, false);
    int cleared = !parms.RunApplication + !parms.SetHomePage + !parms.OpenReadme;
    EXPECT_EQ(parms.*c.flag, 0) << c.kind;
    EXPECT_EQ(cleared, 1) << "kind " << c.kind << " cleared another flag too";
    SetEndActionFlag(parms, c.kind, true);
    EXPECT_EQ(parms.*c.flag, 1) << c.kind;
  }
  TINSTALL_PROCESS_PARMS parms;
  parms.RunApplication = 1;
  SetEndActionFlag(parms, 4, false);
  SetEndActionFlag(parms, 0, false);
  EXPECT_EQ(parms.RunApplication, 1);
}

TEST(DocumentText, KindByOpeningAndName) {
  struct Case {
    const char* name;
    std::string bytes;
    DocumentKind kind;
  };
  const Case cases[] = {
      {"licence.rtf", "{\\rtf1\\ansi\\ansicpg936 x}", DocumentKind::Rtf},
      {"licence.txt", "\xEF\xBB\xBF{\\rtf1 x}", DocumentKind::Rtf},
      {"licence.HTM", "plain words", DocumentKind::Html},
      {"licence.html", "", DocumentKind::Html},
      {"licence.dat", "  \r\n<!DOCTYPE html><p>x", DocumentKind::Html},
      {"licence.dat", "<HTML><body>x", DocumentKind::Html},
      {"licence.txt", "<not a tag> text", DocumentKind::Text},
      {"licence.txt", "协议", DocumentKind::Text},
  };
  for (const Case& c : cases) EXPECT_EQ(DetectDocumentKind(c.name, c.bytes), c.kind) << c.name << ": " << c.bytes;
}

TEST(DocumentText, HtmlBecomesTheTextAReaderSees) {
  struct Case {
    const char* what;
    std::string html;
    std::string text;
  };
  const Case cases[] = {
      {"tags dropped, blanks folded", "<html><body><b>软件</b>   许可\n\t协议</body></html>", "软件 许可 协议"},
      {"heading and paragraphs", "<h1>许可协议</h1><p>第一条</p><p>第二条</p>", "许可协议\r\n\r\n第一条\r\n\r\n第二条"},
      {"line breaks", "一<br>二<BR/>三", "一\r\n二\r\n三"},
      {"entities", "&lt;a&gt; &amp; &quot;x&quot; &#20013;&#x6587;&nbsp;!", "<a> & \"x\" 中文 !"},
      {"unknown entity kept", "AT&T &bogus; &", "AT&T &bogus; &"},
      {"head, script, style and comments are not shown",
       "<head><title>t</title><style>p{}</style></head><script>var a='<p>';</script><!-- note -->正文", "正文"},
      {"list items", "<ul><li>甲</li><li>乙</li></ul>", "· 甲\r\n· 乙"},
      {"preformatted text keeps its lines", "<pre>a  b\n c</pre>", "a  b\r\n c"},
      {"a tag that never closes ends the text", "可见<p class=\"x", "可见"},
      {"a GBK trail byte that looks like a bracket is text", "\x81<\x81>", "\x81<\x81>"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlToText(c.html), c.text) << c.what;
}

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(DocumentText, EncodingsBecomeGbk) {
  struct Case {
    const char* what;
    std::string bytes;
    DocumentKind kind;
    std::string gbk;
  };
  const Case cases[] = {
      {"GBK stays", "许可协议", DocumentKind::Text, "许可协议"},
      {"UTF-8 with a mark", Utf8(u8"\uFEFF许可"), DocumentKind::Text, "许可"},
      {"UTF-8 without a mark", Utf8(u8"许可 Licence"), DocumentKind::Text, "许可 Licence"},
      {"UTF-16 little-endian with a mark", std::string("\xFF\xFE\xB8\x8B\xEF\x53", 6), DocumentKind::Text, "许可"},
      {"a character GBK lacks", Utf8(u8"a\U0001F600b"), DocumentKind::Text, "a?b"},
      {"HTML declaring UTF-8", std::string("<meta charset=\"utf-8\">") + Utf8(u8"许"), DocumentKind::Html,
       "<meta charset=\"utf-8\">许"},
      {"ASCII stays", "plain", DocumentKind::Text, "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(DocumentBytesToGbk(c.bytes, c.kind), c.gbk) << c.what;
}

TEST(DocumentText, LineEndsBecomeCrLf) {
  EXPECT_EQ(NormalizeLineEnds("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(NormalizeLineEnds("\r\n\r\n"), "\r\n\r\n");
}

TCOMPILE_COMPONENT_DATA Component(const char* name, std::int32_t size) {
  TCOMPILE_COMPONENT_DATA c;
  c.Name = name;
  c.Size = size;
  return c;
}

TEST(ChoicePages, SpaceNeededCountsTheChosenComponentsIn64Bits) {
  const std::vector<TCOMPILE_COMPONENT_DATA> components = {Component("运行库", 1000), Component("a b", 20),
                                                           Component("Docs", 300)};
  TINSTALL_PROCESS_PARMS parms;
  parms.TotalSize = 5000000000LL;  // beyond 32 bits
  struct Case {
    const char* chosen;
    std::int64_t expected;
  };
  const Case cases[] = {{"", 5000000000LL},
                        {"运行库", 5000001000LL},
                        {"\"a b\",Docs", 5000000320LL},
                        {"docs", 5000000000LL},  // names compare exactly
                        {"运行库,运行库", 5000001000LL}};
  for (const Case& c : cases) {
    parms.Components = c.chosen;
    EXPECT_EQ(SpaceNeeded(components, parms), c.expected) << c.chosen;
  }
}

TEST(ChoicePages, DiskSpaceCheckPerDriveLetter) {
  int asked = 0;
  auto freeBytes = [&](int drive) -> std::int64_t {
    asked = drive;
    return drive == 3 ? 1073741824 : -1;  // only C: exists
  };
  struct Case {
    char first;
    std::int64_t needed;
    int drive;
    bool warn;
  };
  const Case cases[] = {
      {'C', 1000, 3, false}, {'c', 1000, 3, false}, {'C', 1073741824, 3, true},
      {'Q', 0, 17, true}, {'\\', 0, 0, true}, {'1', 0, 0, true},
  };
  for (const Case& c : cases) {
    asked = 0;
    DiskSpaceCheck check = CheckDiskSpace(c.first, c.needed, freeBytes);
    EXPECT_EQ(asked, c.drive) << c.first;
    EXPECT_EQ(check.FreeText, FormatSize(c.drive == 3 ? 1073741824 : -1)) << c.first;
    EXPECT_EQ(check.Warn, c.warn) << c.first;
  }
  EXPECT_EQ(CheckDiskSpace('C', 0, freeBytes, ",").FreeText, "1024,00MB") << "the user's decimal separator";
}

TEST(ChoicePages, ComponentRowsAndSelection) {
  std::vector<ComponentRow> rows = ComponentRows({Component("运行库", 1000), Component("a, b", 20)}, 777);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Caption, "主程序");
  EXPECT_EQ(rows[0].Size, 777);
  EXPECT_TRUE(rows[1].Checked && rows[2].Checked);
  ComponentSelection all = SelectedComponents(rows);
  EXPECT_EQ(all.Components, "运行库,\"a, b\"");
  EXPECT_EQ(all.Size, 1020);  // the main program row is left out
  rows[1].Checked = false;
  EXPECT_EQ(SelectedComponents(rows).Components, "\"a, b\"");
  EXPECT_EQ(SelectedComponents(rows).Size, 20);
  rows[2].Checked = false;
  EXPECT_EQ(SelectedComponents(rows).Components, "");
  EXPECT_EQ(SelectedComponents(rows).Size, 0);

  std::vector<ComponentRow> none = ComponentRows({}, 5);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(SelectedComponents(none).Size, 0);
}

TEST(ChoicePages, FormatStringsFillsEachPlaceholderInTurn) {
  EXPECT_EQ(FormatStrings("%s 到 %S", {"甲", "乙"}), "甲 到 乙");
  EXPECT_EQ(FormatStrings("%s %s %s", {"a"}), "a  ");
  EXPECT_EQ(FormatStrings("100% %d %n", {"a"}), "100% %d %n");
  EXPECT_EQ(FormatStrings("\x81%s", {"x"}), "\x81%s");  // a GBK character whose trail byte is "%"
}

class SummaryTest : public ::testing::Test {
 protected:
  Settings settings_;
  LanguagePack pack_{settings_};
};

TEST_F(SummaryTest, LinesForEachCombinationOfTheThreeFlags) {
  TINSTALL_PROCESS_PARMS parms;
  parms.InstallFolder = "D:\\软件";
  const std::string folder = "  “演示”安装到“D:\\软件”文件夹中。";
  const std::string desktop = "  创建快捷方式到桌面";
  const std::string startMenu = "  创建快捷方式到开始菜单的“演示”文件夹中";
  const std::string quickLaunch = "  创建快捷方式到快速启动栏中";
  for (int flags = 0; flags < 8; ++flags) {
    parms.CreateDesktopShortcut = flags & 1;
    parms.CreateStartMenu = (flags >> 1) & 1;
    parms.CreateQuickLaunch = (flags >> 2) & 1;
    TextList expected{"", folder};
    if (flags & 1) expected.insert(expected.end(), {"", desktop});
    if (flags & 2) expected.insert(expected.end(), {"", startMenu});
    if (flags & 4) expected.insert(expected.end(), {"", quickLaunch});
    EXPECT_EQ(ReadySummary(pack_, "演示", parms), expected) << "flags " << flags;
  }
}

TEST_F(SummaryTest, LanguageTextsWithTheirArguments) {
  auto path = std::filesystem::temp_directory_path() / "anz_wizard_summary.ini";
  {
    std::ofstream(path, std::ios::binary)
        << "[Language]\nEnglish=EN\n[EN]\n063=Install %s into %s\n064=Desktop icon for %s\n065=Menu %s\n";
  }
  settings_.File = path.string();
  pack_.LoadLanguage("English");
  TINSTALL_PROCESS_PARMS parms;
  parms.InstallFolder = "C:\\P";
  parms.CreateDesktopShortcut = parms.CreateStartMenu = parms.CreateQuickLaunch = 1;
  TextList lines = ReadySummary(pack_, "演示", parms);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], "Install 演示 into C:\\P");
  EXPECT_EQ(lines[3], "Desktop icon for 演示");  // GetText replaces the product name
  EXPECT_EQ(lines[5], "Menu 演示");
  EXPECT_EQ(lines[7], "  创建快捷方式到快速启动栏中");
  std::filesystem::remove(path);
}

TEST(ChoicePages, FolderChecksRefuseWhatWindowsCannotUse) {
  struct Case {
    std::string text;
    bool startMenuOk;
    bool installOk;
  };
  const Case cases[] = {
      {"", true, false},
      {"演示", true, false},
      {"C:\\Program Files\\演示", false, true},
      {"d:\\", false, true},
      {"d:", false, true},                           // the drive's root, as a default "d:\" reads
      {"C:演示", false, false},
      {"\\\\server\\share", true, true},            // a network path; a Start-menu name whose empty names drop out
      {"\\\\server\\share\\App", true, true},
      {"\\\\server", true, false},                   // a server without a share is no folder
      {"\\\\server\\", true, false},
      {"\\\\\\share", true, false},                  // a share without a server
      {"\\\\\x81\\\\s", true, true},                // the server's name ends with a GBK trail byte "\"
      {"\\\\server\\share\\a|b", false, false},
      {"公司\\产品", true, false},                     // a nested Start-menu folder
      {"公司\\..\\产品", false, false},               // ".." leaves the Programs folder
      {"公司\\. .", false, false},                     // dots and blanks: Windows strips them to nothing
      {"C:\\a\\b", false, true},
      {"C:\\a<b", false, false},
      {"C:\\a|b", false, false},
      {"C:\\a:b", false, false},
      {"C:\\a/b", false, false},
      {"a?b", false, false},
      {"a\"b", false, false},
      {"..", false, false},
      {"tab\tname", false, false},
      {"C:\\\x81|\x81\\", false, true},  // GBK characters whose trail bytes are | and backslash
      {"\x81|", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartMenuFolderProblem(c.text).empty(), c.startMenuOk) << c.text;
    EXPECT_EQ(InstallFolderProblem(c.text).empty(), c.installOk) << c.text;
  }
}

}  // namespace
}  // namespace anz
