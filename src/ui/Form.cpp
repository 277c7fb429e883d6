#include "ui/Form.h"

#include <commctrl.h>

#include <exception>

#include "lang/Localize.h"
#include "text/Encoding.h"

namespace anz {
namespace {

const wchar_t* const kFormClass = L"AnzForm";
// Window properties the test driver reads: the designer name (a global atom)
// and the font style plus one.
const wchar_t* const kNameProperty = L"AnzName";
const wchar_t* const kFontProperty = L"AnzFont";
// A label's flags, kept in its window's user data.
constexpr LONG_PTR kAutoWidth = 1, kAutoHeight = 2;

#if defined(__cpp_exceptions)
std::exception_ptr pendingError;
#endif
bool handlersStopped = false;

bool IsPainting(UINT message) {
  return message == WM_PAINT || message == WM_ERASEBKGND || message == WM_PRINTCLIENT || message == WM_DRAWITEM ||
         (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC);
}

// Done before the first window, not at start-up: a silent install builds no
// window, and under Wine the first one costs the start of the desktop.
void RegisterFormClass() {
  static bool registered = false;
  if (registered) return;
  // Under Wine the theme library loads msimg32.dll by its plain name from
  // the program's folder, past the limited DLL search: the system's copy is
  // loaded first, so that the plain name finds it already there.
  LoadLibraryExW(L"msimg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The setup's own icon (the builder puts the product's there), in the
  // large and the small size.
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  wc.hIconSm = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                             LR_DEFAULTCOLOR));
  wc.lpszClassName = kFormClass;
  RegisterClassExW(&wc);
  registered = true;
}

struct ClassStyle {
  const wchar_t* ClassName;
  DWORD Style;
};

ClassStyle StyleOf(const ControlSpec& row) {
  switch (row.Class) {
    case ControlClass::Label:
      return {L"STATIC", static_cast<DWORD>(row.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP)};
    case ControlClass::LinkLabel:
      return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOTIFY};
    case ControlClass::Button:
      return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP};
    case ControlClass::CheckBox:
      return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP};
    case ControlClass::Edit:
      return {L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP};
    case ControlClass::Memo:
      return {L"EDIT", ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL};
    case ControlClass::ProgressBar:
      return {PROGRESS_CLASSW, 0};
    case ControlClass::Bevel:
      return {L"STATIC", SS_ETCHEDHORZ};
    case ControlClass::CheckList:
      return {WC_LISTVIEWW, LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP};
    case ControlClass::FolderTree:
      return {WC_TREEVIEWW, TVS_HASBUTTONS | TVS_HASLINES | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP | WS_TABSTOP};
    case ControlClass::ComboList:
      return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP};
  }
  return {L"STATIC", 0};
}

bool IsLabel(const ControlSpec& row) {
  return row.Class == ControlClass::Label || row.Class == ControlClass::LinkLabel;
}

// The size a label's text needs: one line, or wrapped at `width`.
SIZE TextExtent(HWND label, const std::wstring& text, int width) {
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  RECT r{0, 0, width > 0 ? width : 10000, 0};
  UINT format = DT_CALCRECT | (width > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &r, format);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  return {r.right - r.left, r.bottom - r.top};
}

// Gives an auto-sized label the size of its text. A wrapping label of a set
// height grows when its text needs more lines than the design allowed (a
// substitute font with taller lines, a translation): its text is never cut.
void FitLabel(HWND label) {
  LONG_PTR flags = GetWindowLongPtrW(label, GWLP_USERDATA) & (kAutoWidth | kAutoHeight);
  bool wraps = (GetWindowLongW(label, GWL_STYLE) & SS_TYPEMASK) == SS_LEFT;
  if (!flags && !wraps) return;
  RECT r;
  GetWindowRect(label, &r);
  int width = (flags & kAutoWidth) ? 0 : r.right - r.left;
  int height = r.bottom - r.top;
  SIZE size = TextExtent(label, GbkToWide(WindowTextGbk(label)), width);
  if (!(flags & kAutoHeight) && size.cy <= height) return;
  SetWindowPos(label, nullptr, 0, 0, (flags & kAutoWidth) ? size.cx : width, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

struct LinkColors {
  COLORREF Hover;
  COLORREF Leave;
  bool Tracking;
};

// A label's colour lives in a window property (colour plus one; none: the
// window text colour).
const wchar_t* const kColorProperty = L"AnzColor";
void StoreColor(HWND label, COLORREF color) {
  SetPropW(label, kColorProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(color) + 1));
}
COLORREF LabelColor(HWND label) {
  auto stored = reinterpret_cast<ULONG_PTR>(GetPropW(label, kColorProperty));
  return stored ? static_cast<COLORREF>(stored - 1) : GetSysColor(COLOR_WINDOWTEXT);
}

LRESULT CALLBACK LinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR data) {
  auto* link = reinterpret_cast<LinkColors*>(data);
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      return TRUE;
    case WM_MOUSEMOVE:
      if (!link->Tracking) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        link->Tracking = TrackMouseEvent(&track) != FALSE;
        StoreColor(window, link->Hover);
        InvalidateRect(window, nullptr, TRUE);
      }
      break;
    case WM_MOUSELEAVE:
      link->Tracking = false;
      StoreColor(window, link->Leave);
      InvalidateRect(window, nullptr, TRUE);
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, LinkProc, 1);
      delete link;
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

int ScreenDpi() {
  static int dpi = [] {
    HDC dc = GetDC(nullptr);
    int value = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return value > 0 ? value : 96;
  }();
  return dpi;
}

int Scaled(int pixels) { return MulDiv(pixels, ScreenDpi(), 96); }

RECT CentredWindowRect(int clientWidth, int clientHeight, DWORD style, DWORD exStyle) {
  RECT r{0, 0, Scaled(clientWidth), Scaled(clientHeight)};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  int width = r.right - r.left;
  int height = r.bottom - r.top;
  int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  return {left, top, left + width, top + height};
}

HFONT WizardFont(FontStyle style) {
  static HFONT fonts[4] = {};
  int index = static_cast<int>(style);
  if (!fonts[index]) {
    int height = style == FontStyle::Title ? -16 : -12;
    int weight = style == FontStyle::Bold || style == FontStyle::Title ? FW_BOLD : FW_NORMAL;
    BOOL underline = style == FontStyle::Underline;
    fonts[index] = CreateFontW(-Scaled(-height), 0, 0, 0, weight, FALSE, underline, FALSE, GB2312_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, L"宋体");
  }
  return fonts[index];
}

void SetWindowTextGbk(HWND window, const std::string& text) {
  SetWindowTextW(window, GbkToWide(text).c_str());
}

std::string WindowTextGbk(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  length = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return WideToGbk(text);
}

#if defined(__cpp_exceptions)
void KeepPendingError() {
  if (!pendingError) pendingError = std::current_exception();
}
bool HasPendingError() { return static_cast<bool>(pendingError); }
void RethrowPendingError() {
  if (!pendingError) return;
  std::exception_ptr error = pendingError;
  pendingError = nullptr;
  std::rethrow_exception(error);
}
#else
// Built without exceptions, an error ends the program where it is raised.
void KeepPendingError() {}
bool HasPendingError() { return false; }
void RethrowPendingError() {}
#endif

void StopFormHandlers() { handlersStopped = true; }

Form::~Form() {
  if (handle_ && IsWindow(handle_)) {
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }
}

HWND Form::Control(const char* name) const {
  for (const auto& [controlName, window] : controls_) {
    if (controlName == name) return window;
  }
  return nullptr;
}

void Form::CreateFormWindow(HWND parent, DWORD style, DWORD exStyle, const RECT& bounds,
                            const std::string& caption) {
  RegisterFormClass();
  handle_ = CreateWindowExW(exStyle, kFormClass, GbkToWide(caption).c_str(), style, bounds.left,
                            bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc));
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(WizardFont(FontStyle::Normal)), FALSE);
}

HWND Form::AddControl(const ControlSpec& row) {
  ClassStyle cs = StyleOf(row);
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | cs.Style | (row.Visible ? WS_VISIBLE : 0);
  int id = static_cast<int>(controls_.size()) + 100;
  RECT r = Place(row);
  bool sunken = row.Class == ControlClass::Edit || row.Class == ControlClass::Memo ||
                row.Class == ControlClass::CheckList || row.Class == ControlClass::FolderTree;
  // A drop-down list's window also holds its list when it is open.
  if (row.Class == ControlClass::ComboList) r.bottom += Scaled(160);
  HWND control = CreateWindowExW(sunken ? WS_EX_CLIENTEDGE : 0, cs.ClassName, GbkToWide(row.Text).c_str(), style, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, handle_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                 nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(WizardFont(row.Font)), FALSE);
  SetPropW(control, kNameProperty,
           reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GlobalAddAtomW(GbkToWide(row.Name).c_str()))));
  SetPropW(control, kFontProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(row.Font) + 1));
  if (IsLabel(row)) {
    LONG_PTR flags = (row.Width == 0 ? kAutoWidth : 0) | (row.Height == 0 ? kAutoHeight : 0);
    SetWindowLongPtrW(control, GWLP_USERDATA, flags);
    if (row.Color != kDefaultColor) StoreColor(control, row.Color);
    FitLabel(control);
    labels_.emplace_back(row.TextId, control);
  }
  controls_.emplace_back(row.Name, control);
  return control;
}

RECT Form::Place(const ControlSpec& row) const {
  RECT client{};
  GetClientRect(handle_, &client);
  int actualHeight = designHeight_ ? MulDiv(client.bottom, 96, ScreenDpi()) : 0;
  SpecRect r = LayoutRect(row, designHeight_ ? designHeight_ : 0, actualHeight);
  int width = r.Width > 0 ? r.Width : 1;
  int height = r.Height > 0 ? r.Height : 1;
  return {Scaled(r.Left), Scaled(r.Top), Scaled(r.Left + width), Scaled(r.Top + height)};
}

void Form::AddControls(const ControlSpec* specs, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) AddControl(specs[i]);
}

void Form::OnClick(HWND control, std::function<void()> handler) {
  OnCommand(control, BN_CLICKED, std::move(handler));  // STN_CLICKED too
}

void Form::OnCommand(HWND control, WORD code, std::function<void()> handler) {
  commandHandlers_.push_back({control, code, std::move(handler)});
}

void Form::SetLabelText(HWND label, const std::string& text) {
  SetWindowTextGbk(label, text);
  FitLabel(label);
  Repaint(label);
}

void Form::ShowLabelText(HWND label, const std::string& text) {
  ShowWindow(label, text.empty() ? SW_HIDE : SW_SHOW);
  SetLabelText(label, text);
}

void Form::CaptionFromLabel(HWND box, HWND label) { SetWindowTextGbk(box, WindowTextGbk(label)); }

void Form::LocalizeFormLabels(const LanguagePack& pack) {
  std::vector<LocalizableControl> descriptions;
  descriptions.reserve(labels_.size());
  for (const auto& [textId, window] : labels_) {
    descriptions.push_back({"", ControlKind::Label, textId, WindowTextGbk(window), true});
  }
  std::vector<LocalizableControl*> pointers;
  for (LocalizableControl& d : descriptions) pointers.push_back(&d);
  LocalizeLabels(pack, pointers);
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    HWND window = labels_[i].second;
    SetWindowTextGbk(window, descriptions[i].Text);
    FitLabel(window);
    if (!descriptions[i].Visible) ShowWindow(window, SW_HIDE);
  }
}

void Form::MakeLink(HWND label, COLORREF hoverColor, COLORREF leaveColor) {
  SetWindowSubclass(label, LinkProc, 1,
                    reinterpret_cast<DWORD_PTR>(new LinkColors{hoverColor, leaveColor, false}));
}

void Form::SetTextColor(HWND label, COLORREF color) {
  StoreColor(label, color);
  Repaint(label);
}

void Form::Repaint(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&r), 2);
  RedrawWindow(handle_, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Form::PaintBackground(HDC dc) {
  RECT r;
  GetClientRect(handle_, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT Form::ColorStatic(HDC dc, HWND control) {
  wchar_t className[16] = {};
  GetClassNameW(control, className, 16);
  if (lstrcmpiW(className, L"STATIC") == 0) {
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, LabelColor(control));
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
  }
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(handle_, &ps);
      PaintBackground(dc);
      EndPaint(handle_, &ps);
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return ColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_COMMAND: {
      WORD code = HIWORD(wParam);
      for (const CommandHandler& h : commandHandlers_) {
        if (h.Control == reinterpret_cast<HWND>(lParam) && h.Code == code) {
          h.Handler();
          return 0;
        }
      }
      break;
    }
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<NMHDR*>(lParam));
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wParam));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT CALLBACK Form::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form || form->handle_ != window) return DefWindowProcW(window, message, wParam, lParam);
  if (handlersStopped && !IsPainting(message))  // nor does anything close behind the message
    return message == WM_CLOSE ? 0 : DefWindowProcW(window, message, wParam, lParam);
#if defined(__cpp_exceptions)
  try {
    return form->HandleMessage(message, wParam, lParam);
  } catch (...) {
    KeepPendingError();
    return 0;
  }
#else
  return form->HandleMessage(message, wParam, lParam);
#endif
}

}  // namespace anz
