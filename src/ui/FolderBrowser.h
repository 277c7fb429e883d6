// The folder browser: a modal dialog with a tree of folders and a box
// holding the value, which is the picked folder's own name (for a
// Start-menu folder) or its path.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "lang/LanguagePack.h"
#include "ui/Form.h"

namespace anz {

enum class TStartFolderKindEnum { tfkStart, tfkFolder };

class TfrmSelectFolder : public Form {
 public:
  TfrmSelectFolder(HWND owner, const LanguagePack& pack);

  std::string Value() const { return WindowTextGbk(Control("Edit1")); }
  void SetValue(const std::string& value) { SetWindowTextGbk(Control("Edit1"), value); }
  // The folder at the top of the tree; without one the tree shows the drives.
  void SetRoot(const std::string& root) { root_ = root; }
  void SetKind(TStartFolderKindEnum kind) { kind_ = kind; }

  // Shows the dialog until OK or Cancel (or Esc, or its close box); true for OK.
  bool ShowModal();

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNotify(const NMHDR& header) override;

 private:
  HTREEITEM AddFolder(HTREEITEM parent, const std::string& path, const std::string& name);
  void FillChildren(HTREEITEM item);
  void ShellTreeView1Change(HTREEITEM item);
  void End(bool ok);

  HWND owner_;
  std::string root_;
  TStartFolderKindEnum kind_ = TStartFolderKindEnum::tfkStart;
  std::vector<std::string> paths_;  // per tree item, by its lParam
  bool done_ = false;
  bool ok_ = false;
  bool treeHasFocus_ = false;
};

}  // namespace anz
