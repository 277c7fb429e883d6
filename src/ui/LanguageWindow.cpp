#include "ui/LanguageWindow.h"

#include <iterator>

#include "text/Encoding.h"

namespace anz {
namespace {

constexpr int kClientWidth = 396;
constexpr int kClientHeight = 141;

const ControlSpec kLanguageControls[] = {
    {"Label1", ControlClass::Label, 64, 17, 320, 37, "053", "请选择安装向导在安装设置过程中，所显示的语言类型。",
     FontStyle::Normal, kDefaultColor, true},
    {"cb_Language", ControlClass::ComboList, 73, 69, 289, 20},
    {"BitBtn1", ControlClass::Button, 192, 104, 75, 25, "058", "确定(&O)"},
    {"BitBtn2", ControlClass::Button, 280, 104, 75, 25, "040", "取消(&C)"},
};

}  // namespace

LanguageWindow::LanguageWindow(LanguagePack& pack, HWND owner) : dialog_(pack), owner_(owner) {
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | (owner ? 0 : WS_EX_APPWINDOW);
  CreateFormWindow(owner, style, exStyle, CentredWindowRect(kClientWidth, kClientHeight, style, exStyle),
                   dialog_.Form.Text);
  AddControls(kLanguageControls, std::size(kLanguageControls));
  HWND ok = Control("BitBtn1");
  SetWindowLongW(ok, GWL_STYLE, (GetWindowLongW(ok, GWL_STYLE) & ~BS_PUSHBUTTON) | BS_DEFPUSHBUTTON);
  OnClick(ok, [this] { CloseWith(DialogResult::Ok); });
  OnClick(Control("BitBtn2"), [this] { CloseWith(DialogResult::Cancel); });
  HWND list = Control("cb_Language");
  for (const std::string& name : dialog_.cb_LanguageItems) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GbkToWide(name).c_str()));
  }
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(dialog_.cb_LanguageItemIndex), 0);
  ShowTexts();
}

void LanguageWindow::ShowTexts() {
  SetWindowTextGbk(Handle(), dialog_.Form.Text);
  SetLabelText(Control("Label1"), dialog_.Label1.Text);
  SetWindowTextGbk(Control("BitBtn1"), dialog_.BitBtn1.Text);
  SetWindowTextGbk(Control("BitBtn2"), dialog_.BitBtn2.Text);
}

void LanguageWindow::cb_LanguageChange() {
  int index = static_cast<int>(SendMessageW(Control("cb_Language"), CB_GETCURSEL, 0, 0));
  if (index < 0 || index == dialog_.cb_LanguageItemIndex) return;
  dialog_.SelectLanguage(index);
  ShowTexts();
}

void LanguageWindow::CloseWith(DialogResult result) {
  if (closed_) return;
  dialog_.FormCloseQuery(result);  // the dialog may always close
  result_ = result;
  closed_ = true;
  PostMessageW(Handle(), WM_NULL, 0, 0);  // wakes the message loop
}

DialogResult LanguageWindow::ShowModal() {
  if (owner_) EnableWindow(owner_, FALSE);
  ShowWindow(Handle(), SW_SHOW);
  SetForegroundWindow(Handle());
  SetFocus(Control("cb_Language"));
  MSG msg;
  while (!closed_ && !HasPendingError()) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // The quit request stays for the loops that follow.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      CloseWith(DialogResult::None);
      break;
    }
    if (IsDialogMessageW(Handle(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (owner_) EnableWindow(owner_, TRUE);
  ShowWindow(Handle(), SW_HIDE);
  RethrowPendingError();
  return result_;
}

LRESULT LanguageWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      CloseWith(DialogResult::None);
      return 0;
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) == Control("cb_Language") && HIWORD(wParam) == CBN_SELCHANGE) {
        cb_LanguageChange();
        return 0;
      }
      // Esc.
      if (LOWORD(wParam) == IDCANCEL && lParam == 0) {
        CloseWith(DialogResult::Cancel);
        return 0;
      }
      break;
    case DM_GETDEFID: {
      // Enter presses the button that has the focus, else OK.
      HWND button = GetFocus() == Control("BitBtn2") ? Control("BitBtn2") : Control("BitBtn1");
      return MAKELRESULT(GetDlgCtrlID(button), DC_HASDEFID);
    }
    default:
      break;
  }
  return Form::HandleMessage(message, wParam, lParam);
}

}  // namespace anz
