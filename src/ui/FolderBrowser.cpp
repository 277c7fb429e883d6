#include "ui/FolderBrowser.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "platform/Drives.h"
#include "text/Encoding.h"
#include "text/GbkText.h"

namespace anz {
namespace {

const ControlSpec kBrowserControls[] = {
    {"Label1", ControlClass::Label, 14, 18, 0, 0, "", ""},
    {"Edit1", ControlClass::Edit, 14, 42, 339, 20},
    {"ShellTreeView1", ControlClass::FolderTree, 15, 65, 339, 220},
    {"BitBtn1", ControlClass::Button, 198, 296, 75, 25, "058", "确定(&O)"},
    {"BitBtn2", ControlClass::Button, 278, 296, 75, 25, "040", "取消(&C)"},
};

RECT DialogRect(HWND owner) {
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  RECT r{0, 0, Scaled(370), Scaled(328)};
  AdjustWindowRectEx(&r, style, FALSE, WS_EX_DLGMODALFRAME);
  RECT ownerRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner) GetWindowRect(owner, &ownerRect);
  int width = r.right - r.left, height = r.bottom - r.top;
  int left = ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2;
  int top = ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2;
  return {left, top, left + width, top + height};
}

// The subfolders of `folder`, sorted by name (hidden and system ones too).
TextList Subfolders(const std::string& folder) {
  TextList names;
  EnumerateFolder(folder, [&](const std::string& name, bool isFolder) {
    if (isFolder) names.push_back(name);
    return true;
  });
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return FoldAscii(a) < FoldAscii(b);
  });
  return names;
}

}  // namespace

TfrmSelectFolder::TfrmSelectFolder(HWND owner, const LanguagePack& pack) : owner_(owner) {
  CreateFormWindow(owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                   WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, DialogRect(owner), pack.GetText("072", "浏览文件夹"));
  AddControls(kBrowserControls, std::size(kBrowserControls));
  SetLabelText(Control("Label1"), pack.GetText("061", "在下列列表中选择一个文件夹，点击“确定”按钮"));
  SetWindowTextGbk(Control("BitBtn1"), pack.GetText("058", "确定(&O)"));
  SetWindowTextGbk(Control("BitBtn2"), pack.GetText("040", "取消(&C)"));
  OnClick(Control("BitBtn1"), [this] { End(true); });
  OnClick(Control("BitBtn2"), [this] { End(false); });
}

HTREEITEM TfrmSelectFolder::AddFolder(HTREEITEM parent, const std::string& path, const std::string& name) {
  std::wstring text = GbkToWide(name);
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  insert.item.pszText = text.data();
  insert.item.lParam = static_cast<LPARAM>(paths_.size());
  insert.item.cChildren = 1;  // decided when the item is first expanded
  paths_.push_back(path);
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(Control("ShellTreeView1"), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void TfrmSelectFolder::FillChildren(HTREEITEM item) {
  HWND tree = Control("ShellTreeView1");
  if (SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))) return;
  TVITEMW info{};
  info.mask = TVIF_PARAM;
  info.hItem = item;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
  const std::string folder = paths_.at(static_cast<std::size_t>(info.lParam));
  TextList names = Subfolders(folder);
  for (const std::string& name : names) AddFolder(item, JoinPath(folder, name), name);
  if (names.empty()) {
    info.mask = TVIF_CHILDREN;
    info.cChildren = 0;
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
  }
}

bool TfrmSelectFolder::ShowModal() {
  if (!root_.empty()) {
    HTREEITEM top = AddFolder(TVI_ROOT, root_, FileNameOf(root_));
    SendMessageW(Control("ShellTreeView1"), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
  } else {
    std::uint32_t drives = LogicalDriveMask();
    for (int i = 0; i < 26; ++i) {
      if (!(drives & (1u << i))) continue;
      std::string drive = std::string(1, static_cast<char>('A' + i)) + ":";
      AddFolder(TVI_ROOT, drive + "\\", drive);
    }
  }
  if (owner_) EnableWindow(owner_, FALSE);
  ShowWindow(Handle(), SW_SHOW);
  SetFocus(Control("ShellTreeView1"));
  MSG msg;
  while (!done_ && !HasPendingError() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(Handle(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (owner_) {
    EnableWindow(owner_, TRUE);
    SetActiveWindow(owner_);
  }
  ShowWindow(Handle(), SW_HIDE);
  return ok_;
}

void TfrmSelectFolder::ShellTreeView1Change(HTREEITEM item) {
  HWND tree = Control("ShellTreeView1");
  wchar_t text[MAX_PATH] = {};
  TVITEMW info{};
  info.mask = TVIF_PARAM | TVIF_TEXT;
  info.hItem = item;
  info.pszText = text;
  info.cchTextMax = MAX_PATH;
  if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info))) return;
  SetValue(kind_ == TStartFolderKindEnum::tfkStart ? WideToGbk(text)
                                                    : paths_.at(static_cast<std::size_t>(info.lParam)));
}

void TfrmSelectFolder::End(bool ok) {
  ok_ = ok;
  done_ = true;
}

LRESULT TfrmSelectFolder::OnNotify(const NMHDR& header) {
  if (header.hwndFrom != Control("ShellTreeView1")) return 0;
  if (header.code == TVN_ITEMEXPANDINGW) {
    const auto& view = reinterpret_cast<const NMTREEVIEWW&>(header);
    if (view.action & TVE_EXPAND) FillChildren(view.itemNew.hItem);
  } else if (header.code == NM_SETFOCUS || header.code == NM_KILLFOCUS) {
    treeHasFocus_ = header.code == NM_SETFOCUS;
  } else if (header.code == TVN_SELCHANGEDW) {
    // A tree given the focus with nothing selected selects its first item
    // itself (before it reports the focus): that is no choice of the user's,
    // and the box keeps its folder.
    const auto& view = reinterpret_cast<const NMTREEVIEWW&>(header);
    if (view.action != TVC_UNKNOWN || treeHasFocus_) ShellTreeView1Change(view.itemNew.hItem);
  } else if (header.code == NM_RCLICK) {
    // A right click selects the item under the pointer.
    TVHITTESTINFO hit{};
    GetCursorPos(&hit.pt);
    ScreenToClient(header.hwndFrom, &hit.pt);
    if (auto item = reinterpret_cast<HTREEITEM>(
            SendMessageW(header.hwndFrom, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))))
      SendMessageW(header.hwndFrom, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  }
  return 0;
}

LRESULT TfrmSelectFolder::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      End(false);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL && lParam == 0) {
        End(false);
        return 0;
      }
      break;
    case DM_GETDEFID:
      return MAKELRESULT(GetDlgCtrlID(Control("BitBtn1")), DC_HASDEFID);
    default:
      break;
  }
  return Form::HandleMessage(message, wParam, lParam);
}

}  // namespace anz
