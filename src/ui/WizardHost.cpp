#include "ui/WizardHost.h"

#include <iterator>

#include "engine/InstallWizard.h"
#include "engine/ProcessLauncher.h"
#include "platform/Prompts.h"
#include "platform/System.h"
#include "ui/PageRegistry.h"

namespace anz {
namespace {

constexpr int kClientWidth = 511;
constexpr int kClientHeight = 335;
constexpr int kPageAreaHeight = 296;

const ControlSpec kHostControls[] = {
    {"bPrevious", ControlClass::Button, 252, 303, 75, 25, "038", "<-上一步(&P)"},
    {"bNext", ControlClass::Button, 332, 303, 75, 25, "039", "下一步(&N)->"},
    {"bCancel", ControlClass::Button, 423, 303, 75, 25, "060", "取消(&C)"},
    {"Bevel1", ControlClass::Bevel, 1, 296, 508, 4},
    {"Label1", ControlClass::LinkLabel, 9, 308, 0, 0, "", "", FontStyle::Normal, kDefaultColor, false, false},
};

// The page area: a plain container in the face colour.
class PageArea : public Form {
 public:
  PageArea(HWND parent, const RECT& bounds) {
    CreateFormWindow(parent, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, bounds, "");
  }
};


}  // namespace

TFrmSetup::TFrmSetup(TInstallWizard& wizard, bool progressOnly) : wizard_(wizard), progressOnly_(progressOnly) {
  // Not clipping its children: the author link is a transparent label over
  // the picture this window paints.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  const DWORD exStyle = WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;
  CreateFormWindow(nullptr, style, exStyle, CentredWindowRect(kClientWidth, kClientHeight, style, exStyle),
                   "“%s”安装向导");
  AddControls(kHostControls, std::size(kHostControls));
  pageArea_ = std::make_unique<PageArea>(Handle(), RECT{0, 0, Scaled(kClientWidth), Scaled(kPageAreaHeight)});
  OnClick(Control("bPrevious"), [this] { bPreviousClick(); });
  OnClick(Control("bNext"), [this] { bNextClick(); });
  OnClick(Control("bCancel"), [this] { bCancelClick(); });
  BuildPageTable();
  SetWindowTextGbk(Handle(), wizard_.Language().GetText("059", WindowTextGbk(Handle())));
}

TFrmSetup::~TFrmSetup() {
  // The pages are children of the page area: they go before it.
  pageForms_.clear();
  pageArea_.reset();
}

void TFrmSetup::BuildPageTable() {
  TextList markers;
  if (progressOnly_)
    markers.push_back(kPageTable[kProgressPage].Section);
  else
    wizard_.CompileInfo().GetEnabledPages(markers);
  PageContext context{wizard_, pageArea_->Handle()};
  navigation_.BuildPageTable(markers, wizard_.Language(), [&](const char* className) -> TfrmBasePage* {
    std::unique_ptr<TfrmBasePage> page = CreatePageByClassName(className, context);
    if (!page) return nullptr;
    pageForms_.push_back(std::move(page));
    return pageForms_.back().get();
  });
  LoadAuthorLink();
}

void TFrmSetup::LoadAuthorLink() {
  std::string author = wizard_.CompileInfo().GetAuthorName();
  if (author.empty()) return;
  HWND label = Control("Label1");
  authorWebsite_ = wizard_.CompileInfo().GetAuthorWebsite();
  SetLabelText(label, author);
  ShowWindow(label, SW_SHOW);
  MakeLink(label, kLinkHover, kBlue);
  OnClick(label, [this] { OpenDocument(authorWebsite_); });
}

void TFrmSetup::ShowModal() {
  ShowWindow(Handle(), SW_SHOW);
  SetForegroundWindow(Handle());
  // FormShow: the welcome page is always the first one shown, or with /P
  // the progress page, the only one.
  if (progressOnly_) navigation_.CurrentPage = kProgressPage;
  ShowPage(navigation_.CurrentPage);
  MSG msg;
  while (!closed_ && !HasPendingError() && !QuitRequested() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(Handle(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  RethrowPendingError();
  ShowWindow(Handle(), SW_HIDE);
}

void TFrmSetup::ApplyButton(HWND button, const TPAGE_BUTTON_STAT& state) {
  ShowWindow(button, state.Visible ? SW_SHOW : SW_HIDE);
  EnableWindow(button, state.Enabled);
  SetWindowTextGbk(button, state.Caption);
}

void TFrmSetup::ShowPage(int index) {
  navigation_.BeginShow(index);
  const TPAGE_CHILD_FORM_DATA& entry = navigation_.Entry(index);
  ApplyButton(Control("bPrevious"), entry.PrevButton);
  ApplyButton(Control("bNext"), entry.NextButton);
  ApplyButton(Control("bCancel"), entry.CancelButton);
  // Only the page shown is visible, so that neither the keyboard nor a
  // reader of the window reaches the controls of the pages behind it.
  for (const auto& page : pageForms_) {
    if (page.get() != entry.Form) ShowWindow(page->Handle(), SW_HIDE);
  }
  if (!entry.Form) return;
  entry.Form->SetOnPaint([this](const Picture& image) { PageImagePainted(image); });
  entry.Form->SetOnBusy([this](bool busy) { PageBusy(busy); });
  entry.Form->EnterPage();
  if (index == kProgressPage) {
    // The run has ended inside EnterPage: move on as Next does. Without an
    // enabled page after it the wizard closes; the run is never repeated.
    int next = navigation_.NextPageIndex();
    if (next == index) {
      navigation_.CloseState = kCloseWithoutQuestion;
      Close();
      return;
    }
    ShowPage(next);
    return;
  }
  navigation_.EndShow(index);
}

// A click can reach a disabled button as a message (BM_CLICK): the busy
// page is checked here too.
void TFrmSetup::bNextClick() {
  if (pageBusy_) return;
  TfrmBasePage* current = navigation_.Entry(navigation_.CurrentPage).Form;
  if (current && !current->CanGoNext()) return;
  ShowPage(navigation_.NextPageIndex());
}
void TFrmSetup::bPreviousClick() {
  if (!pageBusy_) ShowPage(navigation_.PreviousPageIndex());
}
void TFrmSetup::bCancelClick() {
  if (pageBusy_) {
    StopPageWork();
    return;
  }
  SendMessageW(Handle(), WM_CLOSE, 0, 0);
}

void TFrmSetup::PageBusy(bool busy) {
  if (busy == pageBusy_) return;
  pageBusy_ = busy;
  HWND previous = Control("bPrevious");
  HWND next = Control("bNext");
  if (busy) {
    previousWasEnabled_ = IsWindowEnabled(previous) != FALSE;
    nextWasEnabled_ = IsWindowEnabled(next) != FALSE;
    EnableWindow(previous, FALSE);
    EnableWindow(next, FALSE);
  } else {
    EnableWindow(previous, previousWasEnabled_);
    EnableWindow(next, nextWasEnabled_);
  }
}

void TFrmSetup::StopPageWork() {
  if (TfrmBasePage* current = navigation_.Entry(navigation_.CurrentPage).Form) current->StopBusyWork();
}

bool TFrmSetup::FormCloseQuery() {
  switch (navigation_.OnCloseRequest()) {
    case CloseDecision::Refuse:
      return false;
    case CloseDecision::Close:
      return true;
    case CloseDecision::Ask:
      return AskYesNo(wizard_.Language().GetText(
          "062", "安装向导没有完成“%s”安装，确定要退出该安装向导吗？"));
  }
  return false;
}

void TFrmSetup::Close() {
  closed_ = true;
  ShowWindow(Handle(), SW_HIDE);
  PostMessageW(Handle(), WM_NULL, 0, 0);  // wakes the message loop
}

void TFrmSetup::PageImagePainted(const Picture& image) {
  if (lastPageImage_ == &image) return;
  lastPageImage_ = &image;
  RECT strip;
  GetClientRect(Handle(), &strip);
  strip.top = Scaled(kPageAreaHeight);
  RedrawWindow(Handle(), &strip, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TFrmSetup::PaintBackground(HDC dc) {
  // The page area paints itself.
  RECT client;
  GetClientRect(Handle(), &client);
  ExcludeClipRect(dc, 0, 0, client.right, Scaled(kPageAreaHeight));
  Form::PaintBackground(dc);
  if (lastPageImage_ && !lastPageImage_->Empty()) lastPageImage_->Draw(dc, 0, 0);
}

LRESULT TFrmSetup::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      if (FormCloseQuery()) {
        if (pageBusy_) StopPageWork();
        Close();
      }
      return 0;
    case WM_COMMAND:
      // Esc in the wizard is the Cancel button.
      if (LOWORD(wParam) == IDCANCEL && lParam == 0) {
        if (IsWindowEnabled(Control("bCancel"))) bCancelClick();
        return 0;
      }
      break;
    case DM_GETDEFID: {
      // Enter presses Next, or the finish page's only button; nothing
      // while the page works.
      if (pageBusy_) return 0;
      HWND next = Control("bNext");
      HWND button = IsWindowVisible(next) && IsWindowEnabled(next) ? next : Control("bCancel");
      return MAKELRESULT(GetDlgCtrlID(button), DC_HASDEFID);
    }
    case WM_SETCURSOR:
      // Every control asks its parent first: while the page works, the
      // whole wizard shows the hourglass, whatever the mouse passes over.
      if (pageBusy_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    default:
      break;
  }
  return Form::HandleMessage(message, wParam, lParam);
}

}  // namespace anz
