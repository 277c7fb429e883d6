#include "uninstaller/ProgressWindow.h"

#include <commctrl.h>

#include "platform/SystemLibrary.h"
#include "text/Encoding.h"

namespace anz {
namespace {

const wchar_t kClassName[] = L"AnzUninstallProgress";

// Layout at 96 DPI: client area, label, bar.
constexpr int kWidth = 420, kHeight = 96;
constexpr int kMargin = 16, kLabelTop = 16, kLabelHeight = 20, kBarTop = 48, kBarHeight = 18;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) return 0;  // the removal runs to its end
  return DefWindowProcW(window, message, wParam, lParam);
}

// The progress bar class lives in comctl32, which Windows does not protect
// from a planted copy: it is loaded from the system folder only. The name
// with the search flag keeps the side-by-side version the manifest asks
// for; where the flag is refused, the full path.
bool LoadProgressBarClass() {
  HMODULE controls = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!controls) controls = LoadSystemLibrary(L"comctl32.dll");
  if (!controls) return false;
  using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  auto init = reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")));
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS};
  return init && init(&classes);
}

}  // namespace

ProgressWindow::~ProgressWindow() {
  if (window_) DestroyWindow(window_);
  if (font_) DeleteObject(font_);
}

bool ProgressWindow::Create(const std::string& caption) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));  // the busy arrow
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  RegisterClassW(&windowClass);

  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  auto scale = [dpi](int value) { return MulDiv(value, dpi, 96); };

  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT frame{0, 0, scale(kWidth), scale(kHeight)};
  AdjustWindowRect(&frame, style, FALSE);
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  window_ = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, GbkToWide(caption).c_str(), style, left, top,
                            width, height, nullptr, nullptr, instance, nullptr);
  if (!window_) return false;

  font_ = CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"宋体");
  label_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS,
                           scale(kMargin), scale(kLabelTop), scale(kWidth - 2 * kMargin),
                           scale(kLabelHeight), window_, nullptr, instance, nullptr);
  if (LoadProgressBarClass()) {
    bar_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, scale(kMargin), scale(kBarTop),
                           scale(kWidth - 2 * kMargin), scale(kBarHeight), window_, nullptr, instance,
                           nullptr);
  }
  if (font_ && label_) SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  if (bar_) SendMessageW(bar_, PBM_SETRANGE32, 0, 1000);
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  return true;
}

void ProgressWindow::Show(std::size_t done, std::size_t total, const std::string& item) {
  if (!window_) return;
  if (label_) SetWindowTextW(label_, GbkToWide(item).c_str());
  if (bar_) SendMessageW(bar_, PBM_SETPOS, total ? static_cast<WPARAM>(done * 1000 / total) : 1000, 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace anz
