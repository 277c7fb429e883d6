/*
 * Builds the wizard's page entries and answers from them where Next and Previous lead and whether
 * the window may close. BuildPageTable comes first, since both moves search the entries it fills;
 * with none they leave CurrentPage alone. BeginShow and EndShow set CloseState, which
 * OnCloseRequest turns into a decision. The progress functions at the end use none of this state.
 */
#include "ui/core/PageTable.h"

#include <algorithm>
#include <cmath>

namespace anz {
namespace {

TPAGE_BUTTON_STAT Button(const LanguagePack& pack, const char* id, const char* text,
                         bool enabled = true, bool visible = true) {
  return {enabled, visible, pack.GetText(id, text)};
}

// The captions every page starts with, then the overrides of a few pages.
void SetButtons(TPAGE_CHILD_FORM_DATA& entry, const LanguagePack& pack) {
  entry.PrevButton = Button(pack, "038", "<-上一步(&P)");
  entry.NextButton = Button(pack, "039", "下一步(&N)->");
  entry.CancelButton = Button(pack, "060", "取消(&C)");
  // Cases that only clear flags keep the captions set above; a case that calls Button replaces the
  // caption and both flags.
  switch (entry.PageIndex) {
    case kWelcomePage:
      entry.PrevButton.Enabled = entry.PrevButton.Visible = false;
      break;
    case kAgreementPage:
      entry.NextButton = Button(pack, "041", "我同意(&T)");
      break;
    case kReadyPage:
      entry.NextButton = Button(pack, "042", "安装(&I)");
      break;
    case kProgressPage:
      entry.PrevButton.Enabled = entry.NextButton.Enabled = entry.CancelButton.Enabled = false;
      break;
    case kFinishPage:
      entry.PrevButton.Enabled = entry.PrevButton.Visible = false;
      entry.NextButton.Enabled = entry.NextButton.Visible = false;
      entry.CancelButton = Button(pack, "043", "完成(&F)");
      break;
    default:
      break;
  }
}

bool Listed(const TextList& sections, const char* section) {
  return std::any_of(sections.begin(), sections.end(),
                     [&](const std::string& s) { return SameText(s, section); });
}

}  // namespace

void WizardNavigation::BuildPageTable(const TextList& markerSections, const LanguagePack& pack,
                                      const PageFactory& createPage) {
  pages_.clear();
  for (int position = 0; position < kPageCount; ++position) {
    TPAGE_CHILD_FORM_DATA entry;
    entry.PageIndex = position;
    entry.Form = createPage ? createPage(kPageTable[position].ClassName) : nullptr;
    // Without a form the section is not looked up. The entry is stored all the same, so an index
    // into pages_ equals the page position.
    entry.Enabled = entry.Form && Listed(markerSections, kPageTable[position].Section);
    SetButtons(entry, pack);
    pages_.push_back(std::move(entry));
  }
}

int WizardNavigation::NextPageIndex() {
  const int count = static_cast<int>(pages_.size());
  // -1 is accepted so that the search can begin at page 0. From 0, with 1 and 2 disabled and 3
  // enabled, the result is 3.
  if (CurrentPage >= -1 && CurrentPage < count) {
    for (int i = CurrentPage + 1; i < count; ++i) {
      if (pages_[static_cast<std::size_t>(i)].Enabled) {
        CurrentPage = i;
        break;
      }
    }
  }
  return CurrentPage;
}

int WizardNavigation::PreviousPageIndex() {
  const int count = static_cast<int>(pages_.size());
  if (CurrentPage >= 0 && CurrentPage < count) {
    for (int i = CurrentPage - 1; i >= 0; --i) {
      if (pages_[static_cast<std::size_t>(i)].Enabled) {
        CurrentPage = i;
        break;
      }
    }
  }
  return CurrentPage;
}

void WizardNavigation::BeginShow(int index) {
  CloseState = index == kProgressPage ? kCloseRefused : kCloseAsks;
}

void WizardNavigation::EndShow(int index) {
  // Has to follow BeginShow, which would put kCloseAsks back for the finish page.
  if (index == kFinishPage) CloseState = kCloseWithoutQuestion;
}

CloseDecision WizardNavigation::OnCloseRequest() const {
  if (CloseState == kCloseRefused) return CloseDecision::Refuse;
  if (CloseState == kCloseAsks) return CloseDecision::Ask;
  return CloseDecision::Close;
}

int ProgressPercent(std::int64_t bytesDone, std::int64_t bytesTotal) {
  if (bytesTotal <= 0) return bytesDone > 0 ? 100 : 0;
  double percent = static_cast<double>(bytesDone) / static_cast<double>(bytesTotal) * 100.0;
  // 1 of 8 bytes is 12.5 and gives 12; 3 of 8 is 37.5 and gives 38.
  return static_cast<int>(std::nearbyint(percent));  // the default rounding: halves to even
}

int ProgressBarPosition(std::int64_t bytesDone, std::int64_t bytesTotal) {
  // 12 of 8 bytes reads as 150 percent, shown as 100.
  return std::clamp(ProgressPercent(bytesDone, bytesTotal), 0, 100);
}

}  // namespace anz
