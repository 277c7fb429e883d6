#include "ui/SelectionPages.h"

#include <commctrl.h>

#include <iterator>
#include <string>

#include "engine/InstallWizard.h"
#include "platform/System.h"
#include "text/Encoding.h"

namespace anz {
namespace {

const ControlSpec kComponentControls[] = {
    {"Label18", ControlClass::Label, 20, 8, 0, 0, "019", "选择安装组件", FontStyle::Bold, kBlack},
    {"Label19", ControlClass::Label, 20, 29, 0, 0, "020", "选择你要安装的哪些组件", FontStyle::Normal, kBlack},
    {"Label4", ControlClass::Label, 20, 73, 257, 0, "021", "选择您想要安装的组件，点击[下一步]继续。",
     FontStyle::Normal, kDefaultColor, true},
    {"lv_Component", ControlClass::CheckList, 20, 94, 466, 157},
    {"Label9", ControlClass::Label, 20, 263, 0, 0, "047", "所需空间大小"},
    {"lbSize", ControlClass::Label, 159, 263, 0, 0},
};

const ControlSpec kAdditionControls[] = {
    {"Label10", ControlClass::Label, 16, 14, 0, 0, "026", "附加任务", FontStyle::Bold, kBlack},
    {"Label11", ControlClass::Label, 16, 33, 0, 0, "027", "您想要安装程序执行哪些任务？", FontStyle::Normal, kBlack},
    {"Label1", ControlClass::Label, 28, 73, 453, 40, "028",
     "选择您想要安装程序在安装“%s”的时候执行的附加任务，点击“下一步”按钮继续后面的操作。", FontStyle::Normal,
     kDefaultColor, true},
    {"Label2", ControlClass::Label, 28, 125, 0, 0, "029", "附加快捷方式："},
    {"CheckBox1", ControlClass::CheckBox, 28, 160, 14, 15},
    {"Label3", ControlClass::LinkLabel, 45, 161, 0, 0, "050", "创建桌面快捷方式"},
    {"CheckBox2", ControlClass::CheckBox, 28, 184, 14, 15},
    {"Label4", ControlClass::LinkLabel, 45, 185, 0, 0, "051", "创建快速启动栏快捷方式"},
};

const ControlSpec kReadyControls[] = {
    {"Label10", ControlClass::Label, 16, 8, 0, 0, "030", "准备安装", FontStyle::Bold, kBlack},
    {"Label11", ControlClass::Label, 16, 29, 433, 27, "031", "安装程序现在开始准备安装“%s”到您的电脑中",
     FontStyle::Normal, kBlack, true},
    {"Label27", ControlClass::Label, 24, 69, 459, 49, "032",
     "点击“安装”按钮继续安装程序，如果您要改变之前设置，请点击“上一步”按钮。在安装过程中，请不要强制中断或是退出安装进程，"
     "否则会导致程序不能正常被卸载。",
     FontStyle::Normal, kDefaultColor, true},
    {"Memo1", ControlClass::Memo, 25, 121, 459, 143},
};

bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void Toggle(HWND box) { SendMessageW(box, BM_SETCHECK, Checked(box) ? BST_UNCHECKED : BST_CHECKED, 0); }

}  // namespace

// --- components --------------------------------------------------------------

TfrmComponent::TfrmComponent(const PageContext& context) : TfrmBasePage(context) {
  AddControls(kComponentControls, std::size(kComponentControls));
  HWND list = Control("lv_Component");
  ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  std::wstring title = GbkToWide("组件名称");
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = Scaled(400);
  column.pszText = title.data();
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
}

void TfrmComponent::InitPage() {
  SetBgFile(Setting("安装组件包", "图片"));
  TfrmBasePage::InitPage();
  FillComponents();
  UpdateSelection();
}

// Row 0 is the main program; every row's size is kept as its item data.
void TfrmComponent::FillComponents() {
  HWND list = Control("lv_Component");
  filling_ = true;
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list);
  std::vector<ComponentRow> rows =
      ComponentRows(Wizard().CompileInfo().ComponentItems(), Wizard().Parms().TotalSize);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::wstring caption = GbkToWide(rows[i].Caption);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(i);
    item.pszText = caption.data();
    item.lParam = static_cast<LPARAM>(rows[i].Size);
    int index = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    ListView_SetCheckState(list, index, TRUE);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  filling_ = false;
}

bool TfrmComponent::RowChecked(int row) const {
  return ListView_GetCheckState(Control("lv_Component"), row) != 0;
}

void TfrmComponent::UpdateSelection() {
  HWND list = Control("lv_Component");
  std::vector<ComponentRow> rows =
      ComponentRows(Wizard().CompileInfo().ComponentItems(), Wizard().Parms().TotalSize);
  int count = ListView_GetItemCount(list);
  for (int i = 0; i < count && i < static_cast<int>(rows.size()); ++i) rows[static_cast<std::size_t>(i)].Checked = RowChecked(i);
  ComponentSelection selection = SelectedComponents(rows);
  ShowLabelText(Control("lbSize"), FormatSize(selection.Size, UserDecimalSeparator()));
  Wizard().Parms().Components = selection.Components;
}

LRESULT TfrmComponent::OnNotify(const NMHDR& header) {
  if (filling_ || header.hwndFrom != Control("lv_Component") || header.code != LVN_ITEMCHANGED) return 0;
  const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
  if (!(change.uChanged & LVIF_STATE) || ((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK) == 0)
    return 0;
  if (change.iItem == 0) {
    if (!RowChecked(0)) ListView_SetCheckState(header.hwndFrom, 0, TRUE);  // the main program stays
    return 0;
  }
  if (change.iItem > 0) UpdateSelection();
  return 0;
}

// --- additional tasks ------------------------------------------------------------

TfrmAddition::TfrmAddition(const PageContext& context) : TfrmBasePage(context) {
  AddControls(kAdditionControls, std::size(kAdditionControls));
  OnClick(Control("CheckBox1"), [this] { BoxClick("CheckBox1"); });
  OnClick(Control("CheckBox2"), [this] { BoxClick("CheckBox2"); });
  OnClick(Control("Label3"), [this] {
    Toggle(Control("CheckBox1"));
    BoxClick("CheckBox1");
  });
  OnClick(Control("Label4"), [this] {
    Toggle(Control("CheckBox2"));
    BoxClick("CheckBox2");
  });
}

void TfrmAddition::InitPage() {
  SetBgFile(Setting("附加任务", "图片"));
  const TINSTALL_PROCESS_PARMS& parms = Wizard().Parms();
  ShowWindow(Control("CheckBox1"), parms.CreateDesktopShortcut ? SW_SHOW : SW_HIDE);
  ShowWindow(Control("Label3"), parms.CreateDesktopShortcut ? SW_SHOW : SW_HIDE);
  ShowWindow(Control("CheckBox2"), parms.CreateQuickLaunch ? SW_SHOW : SW_HIDE);
  ShowWindow(Control("Label4"), parms.CreateQuickLaunch ? SW_SHOW : SW_HIDE);
  TfrmBasePage::InitPage();
  // An option is offered only when configured; it is then checked at first.
  SendMessageW(Control("CheckBox1"), BM_SETCHECK, parms.CreateDesktopShortcut ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(Control("CheckBox2"), BM_SETCHECK, parms.CreateQuickLaunch ? BST_CHECKED : BST_UNCHECKED, 0);
  CaptionFromLabel(Control("CheckBox1"), Control("Label3"));
  CaptionFromLabel(Control("CheckBox2"), Control("Label4"));
}

void TfrmAddition::BoxClick(const char* box) {
  std::uint8_t checked = Checked(Control(box)) ? 1 : 0;
  if (std::string(box) == "CheckBox1") {
    Wizard().Parms().CreateDesktopShortcut = checked;
  } else {
    Wizard().Parms().CreateQuickLaunch = checked;
  }
}

// --- ready ---------------------------------------------------------------------

TfrmReady::TfrmReady(const PageContext& context) : TfrmBasePage(context) {
  AddControls(kReadyControls, std::size(kReadyControls));
}

void TfrmReady::InitPage() {
  SetBgFile(Setting("确认安装", "图片"));
  TfrmBasePage::InitPage();
}

void TfrmReady::EnterPage() {
  TfrmBasePage::EnterPage();
  BuildSummary();
}

void TfrmReady::BuildSummary() {
  std::string text;
  for (const std::string& line : ReadySummary(Wizard().Language(), Wizard().CompileInfo().GetProductName(),
                                              Wizard().Parms())) {
    text += line + "\r\n";
  }
  SetWindowTextGbk(Control("Memo1"), text);
}

}  // namespace anz
