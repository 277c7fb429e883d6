// The wizard's fixed page table and its navigation, without windows: which
// pages exist, which are enabled, what the three buttons show on each page,
// where Next and Previous lead and whether the window may close.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lang/LanguagePack.h"
#include "text/GbkText.h"

namespace anz {

class TfrmBasePage;

enum PagePosition : int {
  kWelcomePage = 0,
  kAgreementPage = 1,
  kReadmePage = 2,
  kStartFolderPage = 3,
  kComponentPage = 4,
  kInstallFolderPage = 5,
  kAdditionPage = 6,
  kReadyPage = 7,
  kProgressPage = 8,
  kFinishPage = 9,
  kPageCount = 10
};

struct PageDefinition {
  const char* ClassName;
  const char* Section;  // the page marker's section and the page's settings
};

// The component page comes before the install-folder page, the additional
// tasks after it.
inline constexpr PageDefinition kPageTable[kPageCount] = {
    {"TfrmFirst", "欢迎页面"},           {"TfrmProtect", "安装协议"},
    {"TfrmSoftDescription", "软件使用说明"}, {"TfrmStartFolder", "开始菜单文件夹"},
    {"TfrmComponent", "安装组件包"},       {"TfrmSelectInsFolder", "安装文件夹"},
    {"TfrmAddition", "附加任务"},          {"TfrmReady", "确认安装"},
    {"TfrmStartIns", "安装进程"},          {"TfrmFinishIns", "安装结束"},
};

struct TPAGE_BUTTON_STAT {
  bool Enabled = true;
  bool Visible = true;
  std::string Caption;  // already translated
};

struct TPAGE_CHILD_FORM_DATA {
  std::int32_t PageIndex = 0;
  TfrmBasePage* Form = nullptr;  // owned by the host window; null when not registered
  bool Enabled = false;
  TPAGE_BUTTON_STAT PrevButton;
  TPAGE_BUTTON_STAT NextButton;
  TPAGE_BUTTON_STAT CancelButton;
};

// What the host's CloseState says about a close request.
enum CloseStateValue : int { kCloseAsks = 0, kCloseWithoutQuestion = 1, kCloseRefused = 9999 };
enum class CloseDecision { Ask, Close, Refuse };

class WizardNavigation {
 public:
  using PageFactory = std::function<TfrmBasePage*(const char* className)>;

  // One entry per position of the page table, also for pages that are not
  // enabled. A page is enabled when a marker names its section (letter case
  // aside) and its class could be created: a page without a form is never
  // shown. Captions are translated here, once.
  void BuildPageTable(const TextList& markerSections, const LanguagePack& pack,
                      const PageFactory& createPage);

  // The first enabled page after (before) CurrentPage becomes CurrentPage;
  // CurrentPage is returned, unchanged when there is none.
  int NextPageIndex();
  int PreviousPageIndex();

  // The state part of showing a page: CloseState for that page. The host
  // calls BeginShow before the page's EnterPage and EndShow after it.
  void BeginShow(int index);
  void EndShow(int index);

  CloseDecision OnCloseRequest() const;

  const TPAGE_CHILD_FORM_DATA& Entry(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
  std::vector<TPAGE_CHILD_FORM_DATA>& Pages() { return pages_; }
  const std::vector<TPAGE_CHILD_FORM_DATA>& Pages() const { return pages_; }

  int CurrentPage = 0;
  int CloseState = kCloseAsks;

 private:
  std::vector<TPAGE_CHILD_FORM_DATA> pages_;
};

// Bar position for the install progress: BytesDone / BytesTotal × 100 rounded
// to the nearest integer, halves to even. A total of zero or less reads as
// complete once anything was reported done, else as 0.
int ProgressPercent(std::int64_t bytesDone, std::int64_t bytesTotal);
// The same, held between 0 and 100 for a progress bar.
int ProgressBarPosition(std::int64_t bytesDone, std::int64_t bytesTotal);

}  // namespace anz
