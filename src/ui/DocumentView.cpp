#include "ui/DocumentView.h"

#include <richedit.h>

#include "base/File.h"
#include "platform/SystemLibrary.h"
#include "text/Encoding.h"
#include "ui/Form.h"
#include "ui/Ole.h"
#include "ui/core/DocumentText.h"

namespace anz {
namespace {

// The rich edit class: version 4.1 where msftedit.dll exists, else 2.0.
const wchar_t* RichEditClass() {
  if (LoadSystemLibrary(L"msftedit.dll")) return MSFTEDIT_CLASS;
  if (LoadSystemLibrary(L"riched20.dll")) return RICHEDIT_CLASSW;
  return nullptr;
}

struct RtfSource {
  const std::string* Bytes;
  std::size_t Position;
};

DWORD CALLBACK ReadRtf(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto* source = reinterpret_cast<RtfSource*>(cookie);
  std::size_t left = source->Bytes->size() - source->Position;
  std::size_t n = left < static_cast<std::size_t>(wanted) ? left : static_cast<std::size_t>(wanted);
  CopyMemory(buffer, source->Bytes->data() + source->Position, n);
  source->Position += n;
  *given = static_cast<LONG>(n);
  return 0;
}

// Every character of the view in "宋体" of the GB2312 character set.
void SetChineseFont(HWND view) {
  SendMessageW(view, WM_SETFONT, reinterpret_cast<WPARAM>(WizardFont(FontStyle::Normal)), FALSE);
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_FACE | CFM_CHARSET | CFM_SIZE;
  format.bCharSet = GB2312_CHARSET;
  format.yHeight = 9 * 20;  // 12 pixels at 96 DPI are 9 points
  lstrcpynW(format.szFaceName, L"宋体", LF_FACESIZE);
  SendMessageW(view, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

// The HTML document object of the system's HTML engine.
const CLSID kHtmlDocument = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};

}  // namespace

bool HtmlEngineUsable() {
  EnsureOle();
  IUnknown* document = nullptr;
  HRESULT hr = CoCreateInstance(kHtmlDocument, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown),
                                reinterpret_cast<void**>(&document));
  if (FAILED(hr) || !document) return false;
  document->Release();
  return true;
}

bool DocumentView::ShowFile(const std::string& path) {
  std::string bytes;
  if (path.empty() || !TryReadFileBytes(path, bytes)) return false;
  DocumentKind kind = DetectDocumentKind(path, bytes);
  if (kind == DocumentKind::Html && ShowInHtmlEngine(path)) return true;
  ShowInRichEdit(path, bytes);
  return view_ != nullptr;
}

// The system's HTML view, hosted by atl.dll's control window, which creates
// a browser for the address given as its window text.
bool DocumentView::ShowInHtmlEngine(const std::string& path) {
  if (!HtmlEngineUsable()) return false;
  HMODULE atl = LoadSystemLibrary(L"atl.dll");
  if (!atl) return false;
  using InitFn = BOOL(WINAPI*)();
  auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit")));
  if (!init || !init()) return false;
  std::wstring address = L"file:///" + GbkToWide(path);
  view_ = CreateWindowExW(0, L"AtlAxWin", address.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP,
                          bounds_.left, bounds_.top, bounds_.right - bounds_.left,
                          bounds_.bottom - bounds_.top, parent_, nullptr, GetModuleHandleW(nullptr), nullptr);
  return view_ != nullptr;
}

void DocumentView::ShowInRichEdit(const std::string& path, const std::string& bytes) {
  const wchar_t* className = RichEditClass();
  if (!className) return;
  view_ = CreateWindowExW(WS_EX_CLIENTEDGE, className, L"",
                          WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY |
                              ES_AUTOVSCROLL,
                          bounds_.left, bounds_.top, bounds_.right - bounds_.left,
                          bounds_.bottom - bounds_.top, parent_, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!view_) return;
  SetPropW(view_, L"AnzName", reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GlobalAddAtomW(L"WebBrowser1"))));
  SetChineseFont(view_);
  DocumentKind kind = DetectDocumentKind(path, bytes);
  if (kind == DocumentKind::Rtf) {
    RtfSource source{&bytes, 0};
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, ReadRtf};
    SendMessageW(view_, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    return;
  }
  std::string text = DocumentBytesToGbk(bytes, kind);
  text = kind == DocumentKind::Html ? HtmlToText(text) : NormalizeLineEnds(text);
  SetWindowTextW(view_, GbkToWide(text).c_str());
  SetChineseFont(view_);
}

}  // namespace anz
