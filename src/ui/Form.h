// The window layer: a form is a window of our own class whose controls come
// from a table of ControlSpec rows, scaled with the system DPI, with fonts of
// the GB2312 character set and GBK text converted at this boundary.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lang/LanguagePack.h"
#include "ui/core/FormSpec.h"

namespace anz {

// The DPI of the screen, read once (96 when it cannot be read).
int ScreenDpi();
// A length in pixels at 96 DPI, scaled to the screen.
int Scaled(int pixels);
// The window rectangle that gives a client area of that size at 96 DPI,
// scaled, centred on the screen.
RECT CentredWindowRect(int clientWidth, int clientHeight, DWORD style, DWORD exStyle);
// "宋体" in the GB2312 character set at height -12 (bold, or bold -16),
// scaled; made once per style and kept for the process.
HFONT WizardFont(FontStyle style);

void SetWindowTextGbk(HWND window, const std::string& text);
std::string WindowTextGbk(HWND window);

class Form {
 public:
  Form() = default;
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND Handle() const { return handle_; }
  // The control of that designer name; nullptr when the form has none.
  HWND Control(const char* name) const;

  // A label's text: set, hidden when empty if asked, and the background
  // under it repainted (a transparent label would otherwise keep the old
  // text).
  void SetLabelText(HWND label, const std::string& text);
  // The same for a label that shows a value: it is shown, although the text
  // pass hid it while it was empty.
  void ShowLabelText(HWND label, const std::string& text);
  // A check box drawn beside a label of its own takes the label's text as
  // its caption too (its width cuts it off): a screen reader then names it.
  static void CaptionFromLabel(HWND box, HWND label);

 protected:
  // Creates the window of the form (size and position in pixels already).
  void CreateFormWindow(HWND parent, DWORD style, DWORD exStyle, const RECT& bounds,
                        const std::string& caption);
  // Controls anchored to the bottom follow the difference between the
  // form's client height and the height it was designed for (0: no shift).
  void SetDesignHeight(int height) { designHeight_ = height; }
  // The control's rectangle in pixels, anchors applied.
  RECT Place(const ControlSpec& row) const;
  HWND AddControl(const ControlSpec& row);
  void AddControls(const ControlSpec* specs, std::size_t count);
  void OnClick(HWND control, std::function<void()> handler);
  // A notification code of WM_COMMAND from `control`, such as EN_CHANGE.
  void OnCommand(HWND control, WORD code, std::function<void()> handler);
  virtual LRESULT OnNotify(const NMHDR& /*header*/) { return 0; }
  virtual void OnTimer(UINT_PTR /*id*/) {}
  // LocalizeLabels over the labels of this form, in the order they were made.
  void LocalizeFormLabels(const LanguagePack& pack);

 public:
  // The same for a panel of a page, whose labels are the page's.
  void LocalizePanelLabels(const LanguagePack& pack) { LocalizeFormLabels(pack); }

 protected:
  // Makes `label` a link: hand cursor, `hoverColor` under the pointer and
  // `leaveColor` after it leaves.
  void MakeLink(HWND label, COLORREF hoverColor, COLORREF leaveColor);
  void SetTextColor(HWND label, COLORREF color);
  void Repaint(HWND control);

  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Paints the form's face (and its picture) on WM_PAINT and WM_ERASEBKGND.
  virtual void PaintBackground(HDC dc);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT ColorStatic(HDC dc, HWND control);

  HWND handle_ = nullptr;
  int designHeight_ = 0;
  std::vector<std::pair<std::string, HWND>> controls_;
  std::vector<std::pair<std::string, HWND>> labels_;  // with their TextIds
  struct CommandHandler {
    HWND Control;
    WORD Code;
    std::function<void()> Handler;
  };
  std::vector<CommandHandler> commandHandlers_;
};

// Errors thrown by a handler cannot pass through the window system: the
// window procedure keeps the first one here, and the modal loop that runs
// the form rethrows it.
void KeepPendingError();
bool HasPendingError();
void RethrowPendingError();

// From now on the forms only paint themselves; every other message goes to
// the system's default handling: for a program ending on an error, whose
// message box must not run any page's code (a timer, a click) behind it.
void StopFormHandlers();

}  // namespace anz
