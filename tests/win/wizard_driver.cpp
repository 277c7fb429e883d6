// Drives the setup's windows from outside, as a user would, for the tests:
// finds a top-level window by its exact title, reads its controls, clicks
// and types, and answers message boxes. Run in the same Wine prefix.
//   wizard_driver wait TITLE [SECONDS]     a visible window of that title exists
//   wizard_driver gone TITLE [SECONDS]     no visible window of that title is left
//   wizard_driver dump TITLE               the window and its controls, a line each:
//       NAME <tab> CLASS <tab> visible <tab> enabled <tab> checked <tab> x,y,w,h <tab> TEXT
//   wizard_driver click TITLE NAME         presses a button or check box, or clicks a label
//   wizard_driver settext TITLE NAME TEXT  types into an edit box
//   wizard_driver answer TITLE yes|no|ok   presses that button of the message box of that title
//   wizard_driver close TITLE              asks the window to close, as its close box does
//   wizard_driver fit TITLE                lists the visible labels whose text does not fit
//   wizard_driver rows TITLE NAME          the rows of a check list: TEXT <tab> checked
//   wizard_driver check TITLE NAME ROW 0|1 unchecks or checks a row of a check list
//   wizard_driver pick TITLE NAME TEXT...  in a folder tree, expands the items of these
//                                          texts one below the other and selects the last
//   wizard_driver key TITLE KEY            presses down, up, enter, escape, tab or space in the
//                                          control that has the keyboard focus in that window
//   wizard_driver rect TITLE               the window's rectangle on the screen: x,y,w,h
//   wizard_driver workarea TITLE           the desktop work area: x,y,w,h (TITLE is not used)
//   wizard_driver above TITLE OTHER        the first window is above the second in the z-order
//   wizard_driver glyphs TITLE             every visible text of the window (caption, labels,
//                                          buttons, lists) has glyphs in the font the setup makes
//                                          for it; lists those that would show boxes
//   wizard_driver locale TITLE             the ANSI code page (TITLE is not used)
// Titles, names and texts are UTF-8; exit status 0 on success, 1 otherwise.
#include <windows.h>

#include <algorithm>

#include <fcntl.h>
#include <io.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// The text of a window of another process. Only edit boxes keep their text
// to themselves and must be asked: a busy setup answers a sent message only
// when it next looks at its queue, so the others are read without asking.
std::wstring TextOf(HWND window) {
  std::wstring cls = ClassOf(window);
  bool asks = cls == L"Edit" || cls == L"ComboBox" || cls.find(L"RichEdit") == 0 || cls.find(L"RICHEDIT") == 0;
  std::wstring text(65536, L'\0');
  DWORD_PTR length = 0;
  if (asks) {
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                        10000, &length);
  } else {
    length = static_cast<DWORD_PTR>(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
  }
  text.resize(length);
  return text;
}

std::wstring NameOf(HWND window) {
  auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(GetPropW(window, L"AnzName")));
  if (!atom) return L"-";
  wchar_t name[128] = {};
  GlobalGetAtomNameW(atom, name, 128);
  return name;
}

struct Search {
  std::wstring Title;
  std::wstring Class;  // empty: any
  HWND Found = nullptr;
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (!IsWindowVisible(window) || TextOf(window) != search->Title) return TRUE;
  if (!search->Class.empty() && ClassOf(window) != search->Class) return TRUE;
  search->Found = window;
  return FALSE;
}

HWND FindWindowTitled(const std::wstring& title, const std::wstring& className = L"") {
  Search search{title, className};
  EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// A callback of the standard convention, which a lambda is not in a 32-bit
// program.
BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
  return TRUE;
}

std::vector<HWND> Descendants(HWND window) {
  std::vector<HWND> all;
  EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&all));
  return all;
}

HWND ControlNamed(HWND window, const std::wstring& name) {
  for (HWND child : Descendants(window)) {
    if (NameOf(child) == name) return child;
  }
  return nullptr;
}

std::string Escaped(const std::wstring& text) {
  std::string out;
  for (char c : Utf8(text)) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

void DumpLine(HWND top, HWND window, const std::wstring& name) {
  RECT r;
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
  if (window == top) GetClientRect(top, &r);
  std::wstring cls = ClassOf(window);
  LRESULT checked = cls == L"Button" || cls == L"BUTTON" ? SendMessageW(window, BM_GETCHECK, 0, 0) : 0;
  std::printf("%s\t%s\t%d\t%d\t%d\t%ld,%ld,%ld,%ld\t%s\n", Utf8(name).c_str(), Utf8(cls).c_str(),
              IsWindowVisible(window) ? 1 : 0, IsWindowEnabled(window) ? 1 : 0, static_cast<int>(checked), r.left,
              r.top, r.right - r.left, r.bottom - r.top, Escaped(TextOf(window)).c_str());
}

bool WaitFor(const std::wstring& title, int seconds, bool present) {
  for (int i = 0; i < seconds * 10; ++i) {
    bool found = FindWindowTitled(title) != nullptr;
    if (found == present) return true;
    Sleep(100);
  }
  return false;
}

// The font the setup gives a label of that style (normal, bold, title,
// underlined; stored with the label).
HFONT FontForStyle(int style, int dpi) {
  int height = style == 2 ? 16 : 12;
  int weight = style == 1 || style == 2 ? FW_BOLD : FW_NORMAL;
  return CreateFontW(-MulDiv(height, dpi, 96), 0, 0, 0, weight, FALSE, style == 3, FALSE, GB2312_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     L"宋体");
}

// Every visible named label whose text needs more room than it has.
int CheckFit(HWND top) {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  int cut = 0;
  for (HWND child : Descendants(top)) {
    if (ClassOf(child) != L"Static" && ClassOf(child) != L"STATIC") continue;
    if (!IsWindowVisible(child) || NameOf(child) == L"-") continue;
    std::wstring text = TextOf(child);
    if (text.empty()) continue;
    int style = static_cast<int>(reinterpret_cast<ULONG_PTR>(GetPropW(child, L"AnzFont")));
    bool wraps = (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_LEFT;
    RECT r;
    GetClientRect(child, &r);
    HFONT font = FontForStyle(style - 1, dpi);
    HGDIOBJ old = SelectObject(screen, font);
    RECT need{0, 0, wraps ? r.right : 100000, 0};
    DrawTextW(screen, text.c_str(), -1, &need, DT_CALCRECT | (wraps ? DT_WORDBREAK : 0));
    SelectObject(screen, old);
    DeleteObject(font);
    if (need.right > r.right || need.bottom > r.bottom) {
      std::printf("%s needs %ldx%ld, has %ldx%ld: %s\n", Utf8(NameOf(child)).c_str(), need.right, need.bottom,
                  r.right, r.bottom, Escaped(text).c_str());
      ++cut;
    }
  }
  ReleaseDC(nullptr, screen);
  return cut == 0 ? 0 : 1;
}

// Memory in the process of a window, for the list and tree messages that
// carry a pointer.
class RemoteBuffer {
 public:
  explicit RemoteBuffer(HWND window, std::size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  char* Address() const { return static_cast<char*>(address_); }
  void Write(std::size_t offset, const void* data, std::size_t size) const {
    WriteProcessMemory(process_, Address() + offset, data, size, nullptr);
  }
  void Read(std::size_t offset, void* data, std::size_t size) const {
    ReadProcessMemory(process_, Address() + offset, data, size, nullptr);
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  std::size_t size_;
};

constexpr std::size_t kTextChars = 512;

std::wstring ListRowText(HWND list, int row) {
  RemoteBuffer remote(list, sizeof(LVITEMW) + kTextChars * sizeof(wchar_t));
  LVITEMW item{};
  item.iSubItem = 0;
  item.pszText = reinterpret_cast<wchar_t*>(remote.Address() + sizeof(LVITEMW));
  item.cchTextMax = kTextChars;
  remote.Write(0, &item, sizeof item);
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.Address()));
  std::wstring text(kTextChars, L'\0');
  remote.Read(sizeof(LVITEMW), text.data(), kTextChars * sizeof(wchar_t));
  text.resize(wcslen(text.c_str()));
  return text;
}

bool ListRowChecked(HWND list, int row) {
  return ((SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK) >> 12) & 0xF) == 2;
}

void SetListRowChecked(HWND list, int row, bool checked) {
  RemoteBuffer remote(list, sizeof(LVITEMW));
  LVITEMW item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  remote.Write(0, &item, sizeof item);
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.Address()));
}

std::wstring TreeItemText(HWND tree, HTREEITEM handle) {
  RemoteBuffer remote(tree, sizeof(TVITEMW) + kTextChars * sizeof(wchar_t));
  TVITEMW item{};
  item.mask = TVIF_TEXT;
  item.hItem = handle;
  item.pszText = reinterpret_cast<wchar_t*>(remote.Address() + sizeof(TVITEMW));
  item.cchTextMax = kTextChars;
  remote.Write(0, &item, sizeof item);
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote.Address()));
  std::wstring text(kTextChars, L'\0');
  remote.Read(sizeof(TVITEMW), text.data(), kTextChars * sizeof(wchar_t));
  text.resize(wcslen(text.c_str()));
  return text;
}

// Walks down the tree by item texts, expanding each; selects the last.
bool PickInTree(HWND tree, int count, wchar_t** texts) {
  HTREEITEM parent = nullptr;
  for (int i = 0; i < count; ++i) {
    auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT,
                                                           reinterpret_cast<LPARAM>(parent)));
    while (child && TreeItemText(tree, child) != texts[i]) {
      child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)));
    }
    if (!child) return false;
    if (i + 1 < count) SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(child));
    parent = child;
  }
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(parent));
  return true;
}

// Texts whose characters the setup's font for them lacks: they would show
// as boxes. The font is made as the setup makes it, in this process.
int CheckGlyphs(HWND top) {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  int missing = 0;
  std::vector<HWND> windows = Descendants(top);
  windows.insert(windows.begin(), top);
  for (HWND window : windows) {
    if (!IsWindowVisible(window)) continue;
    std::wstring text = TextOf(window);
    if (text.empty()) continue;
    int style = static_cast<int>(reinterpret_cast<ULONG_PTR>(GetPropW(window, L"AnzFont")));
    HFONT font = FontForStyle(style > 0 ? style - 1 : 0, dpi);
    HGDIOBJ old = SelectObject(screen, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(screen, LF_FACESIZE, face);
    std::vector<WORD> glyphs(text.size());
    GetGlyphIndicesW(screen, text.c_str(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(screen, old);
    DeleteObject(font);
    int absent = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (glyphs[i] == 0xFFFF && text[i] >= 0x20) ++absent;
    std::printf("%s\t%s\t%d missing\t%s\n", Utf8(window == top ? L"@window" : NameOf(window)).c_str(),
                Utf8(face).c_str(), absent, Escaped(text).c_str());
    if (absent) ++missing;
  }
  ReleaseDC(nullptr, screen);
  return missing == 0 ? 0 : 1;
}

// "watch STOPFILE": every visible top-level window of another process seen
// until STOPFILE exists (at most five minutes), one line each as it first
// shows: the program's file name, class and title, separated by tabs. "watching" goes to STOPFILE.ready first, so a
// script starts the program under watch only once nothing can be missed.
BOOL CALLBACK CollectVisible(HWND window, LPARAM param) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != GetCurrentProcessId() && IsWindowVisible(window))
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

int WatchWindows(const std::wstring& stopFile) {
  std::vector<HWND> seen;
  std::vector<HWND> before;
  EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&before));  // the desktop's own
  HANDLE ready = CreateFileW((stopFile + L".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(ready);
  const DWORD start = GetTickCount();
  while (GetFileAttributesW(stopFile.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 300000) {
    std::vector<HWND> now;
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&now));
    for (HWND window : now) {
      if (std::find(before.begin(), before.end(), window) != before.end()) continue;
      if (std::find(seen.begin(), seen.end(), window) != seen.end()) continue;
      seen.push_back(window);
      wchar_t cls[256] = L"", text[512] = L"", image[MAX_PATH] = L"?";
      GetClassNameW(window, cls, 256);
      GetWindowTextW(window, text, 512);
      DWORD pid = 0, size = MAX_PATH;
      GetWindowThreadProcessId(window, &pid);
      if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        if (!QueryFullProcessImageNameW(process, 0, image, &size)) lstrcpyW(image, L"?");
        CloseHandle(process);
      }
      std::wstring program = image;
      program = program.substr(program.find_last_of(L"\\/") + 1);
      std::printf("%s\t%s\t%s\n", Utf8(program).c_str(), Utf8(cls).c_str(), Utf8(text).c_str());
      std::fflush(stdout);
    }
    Sleep(10);
  }
  return 0;
}

int Fail(const char* what) {
  std::fprintf(stderr, "wizard_driver: %s\n", what);
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end with LF only
  if (argc < 3) return Fail("usage: wizard_driver COMMAND TITLE [ARGS]");
  std::wstring command = argv[1];
  std::wstring title = argv[2];
  int seconds = argc > 3 ? _wtoi(argv[3]) : 30;
  if (command == L"watch") return WatchWindows(title);
  if (command == L"wait") return WaitFor(title, seconds, true) ? 0 : Fail("no such window");
  if (command == L"gone") return WaitFor(title, seconds, false) ? 0 : Fail("the window is still there");
  if (command == L"locale") {
    std::printf("%u\n", GetACP());
    return 0;
  }
  if (command == L"workarea") {
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    std::printf("%ld,%ld,%ld,%ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }

  HWND top = FindWindowTitled(title, command == L"answer" ? L"#32770" : L"");
  if (!top) return Fail("no such window");
  if (command == L"dump") {
    DumpLine(top, top, L"@window");
    for (HWND child : Descendants(top)) DumpLine(top, child, NameOf(child));
    return 0;
  }
  if (command == L"close") {
    PostMessageW(top, WM_CLOSE, 0, 0);
    return 0;
  }
  if (command == L"fit") return CheckFit(top);
  if (command == L"glyphs") return CheckGlyphs(top);
  if (command == L"rect") {
    RECT r;
    GetWindowRect(top, &r);
    std::printf("%ld,%ld,%ld,%ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (command == L"above" && argc > 3) {
    HWND other = FindWindowTitled(argv[3]);
    if (!other) return Fail("no window of the second title");
    for (HWND w = GetWindow(top, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
      if (w == other) return 0;
    }
    return Fail("the first window is not above the second");
  }
  if (command == L"key" && argc > 3) {
    std::wstring key = argv[3];
    UINT vk = key == L"down" ? VK_DOWN : key == L"up" ? VK_UP : key == L"enter" ? VK_RETURN
              : key == L"escape" ? VK_ESCAPE : key == L"tab" ? VK_TAB : key == L"space" ? VK_SPACE : 0;
    if (!vk) return Fail("unknown key");
    GUITHREADINFO info{sizeof info};
    DWORD thread = GetWindowThreadProcessId(top, nullptr);
    HWND target = GetGUIThreadInfo(thread, &info) && info.hwndFocus ? info.hwndFocus : top;
    UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, vk, 1 | (scan << 16));
    PostMessageW(target, WM_KEYUP, vk, 1 | (scan << 16) | 0xC0000000u);
    return 0;
  }
  if (command == L"answer" && argc > 3) {
    std::wstring which = argv[3];
    int id = which == L"yes" ? IDYES : which == L"no" ? IDNO : IDOK;
    HWND button = GetDlgItem(top, id);
    if (!button) return Fail("the message box has no such button");
    PostMessageW(button, BM_CLICK, 0, 0);
    return 0;
  }
  if (argc < 4) return Fail("which control?");
  HWND control = ControlNamed(top, argv[3]);
  if (!control) return Fail("no control of that name");
  if (command == L"click") {
    std::wstring cls = ClassOf(control);
    if (cls == L"Button" || cls == L"BUTTON") {
      PostMessageW(control, BM_CLICK, 0, 0);
    } else {
      PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
      PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    }
    return 0;
  }
  if (command == L"rows") {
    int count = static_cast<int>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      std::printf("%s\t%d\n", Utf8(ListRowText(control, row)).c_str(), ListRowChecked(control, row) ? 1 : 0);
    }
    return 0;
  }
  if (command == L"check" && argc > 5) {
    SetListRowChecked(control, _wtoi(argv[4]), _wtoi(argv[5]) != 0);
    return 0;
  }
  if (command == L"pick" && argc > 4) {
    return PickInTree(control, argc - 4, argv + 4) ? 0 : Fail("no such item in the tree");
  }
  if (command == L"settext" && argc > 4) {
    // A change may open a message box: do not wait for it to be answered.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]), SMTO_NORMAL, 2000, &result);
    return 0;
  }
  return Fail("unknown command");
}
