#include "ui/FolderPages.h"

#include <shlobj.h>

#include <iterator>

#include "engine/InstallWizard.h"
#include "engine/InstalledFolderSearch.h"
#include "engine/ProcessLauncher.h"
#include "engine/RegistryDefaultPath.h"
#include "platform/Environment.h"
#include "platform/Prompts.h"
#include "platform/System.h"
#include "ui/FolderBrowser.h"
#include "ui/core/ChoicePages.h"

namespace anz {
namespace {

const char* const kStartMenuSection = "开始菜单文件夹";
const char* const kInstallFolderSection = "安装文件夹";
constexpr UINT_PTR kSearchTimer = 1;

const ControlSpec kStartFolderControls[] = {
    {"Label10", ControlClass::Label, 16, 14, 0, 0, "015", "选择开始菜单文件夹", FontStyle::Bold, kBlack},
    {"Label11", ControlClass::Label, 29, 33, 444, 32, "016", "您想在哪里创建程序的快捷方式？", FontStyle::Normal,
     kBlack, true},
    {"Label1", ControlClass::Label, 77, 80, 396, 28, "017", "安装程序将创建程序的快捷方式到下面的开始菜单文件夹中。",
     FontStyle::Normal, kDefaultColor, true},
    {"Label2", ControlClass::Label, 29, 120, 439, 34, "018",
     "单击“下一步”按钮继续，如果您想选择其它的文件夹请点击“浏览”按钮。", FontStyle::Normal, kDefaultColor, true},
    {"Edit1", ControlClass::Edit, 29, 160, 356, 20},
    {"BitBtn1", ControlClass::Button, 391, 155, 81, 25, "057", "浏览(&B)..."},
    {"CheckBox1", ControlClass::CheckBox, 29, 258, 14, 15},
    {"Label3", ControlClass::LinkLabel, 48, 259, 0, 0, "056", "创建开始菜单的快捷方式"},
};

const ControlSpec kInsFolderControls[] = {
    {"Label10", ControlClass::Label, 16, 14, 0, 0, "022", "选择软件的安装目录", FontStyle::Bold, kBlack},
    {"Label11", ControlClass::Label, 29, 33, 460, 32, "023", "请选择安装目录，如不选择安装向导将选择默认的目录进行安装",
     FontStyle::Normal, kBlack, true},
    {"Label1", ControlClass::Label, 79, 76, 417, 29, "024", "安装程序将安装“%s”到下列文件夹中。", FontStyle::Normal,
     kDefaultColor, true},
    {"Label2", ControlClass::Label, 33, 117, 439, 28, "025",
     "单击“下一步”按钮继续，如果您想选择其它的文件夹请点击“浏览”按钮。", FontStyle::Normal, kDefaultColor, true},
    {"Edit1", ControlClass::Edit, 33, 154, 355, 20},
    {"BitBtn1", ControlClass::Button, 394, 149, 81, 25, "057", "浏览(&B)..."},
    {"Label14", ControlClass::Label, 33, 200, 0, 0, "048", "安装所需空间大小"},
    {"lNeedsSize", ControlClass::Label, 33, 220, 0, 0},
    {"Label20", ControlClass::Label, 33, 244, 0, 0, "049", "目标驱动器剩余空间"},
    {"lDrvSize", ControlClass::Label, 33, 268, 0, 0},
};

const ControlSpec kSearchPanelControls[] = {
    {"Label3", ControlClass::Label, 24, 24, 0, 0, "", "安装程序正在自动搜索默认安装路径，请稍候......"},
    {"Label4", ControlClass::Label, 24, 64, 385, 0},
};

// The search panel: while visible it covers the folder box and its texts.
class SearchPanel : public Form {
 public:
  SearchPanel(HWND page, RECT bounds) {
    CreateFormWindow(page, WS_CHILD | WS_CLIPSIBLINGS, 0, bounds, "");
    SetWindowLongPtrW(Handle(), GWLP_ID, 0);
    AddControls(kSearchPanelControls, std::size(kSearchPanelControls));
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
};

// A text set to the value the box already holds is no change.
void SetEditText(HWND edit, const std::string& text) {
  if (WindowTextGbk(edit) != text) SetWindowTextGbk(edit, text);
}

void SetReadOnly(HWND edit, bool readOnly) { SendMessageW(edit, EM_SETREADONLY, readOnly, 0); }

std::int64_t FreeBytesOnDrive(int drive) {
  std::wstring root = std::wstring(1, static_cast<wchar_t>(L'A' + drive - 1)) + L":\\";
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr)) return -1;
  return static_cast<std::int64_t>(available.QuadPart);
}

}  // namespace

// --- the Start-menu folder ---------------------------------------------------

TfrmStartFolder::TfrmStartFolder(const PageContext& context) : TfrmBasePage(context) {
  AddControls(kStartFolderControls, std::size(kStartFolderControls));
  OnCommand(Control("Edit1"), EN_CHANGE, [this] { Edit1Change(); });
  OnClick(Control("CheckBox1"), [this] { CheckBox1Click(); });
  OnClick(Control("Label3"), [this] {
    HWND box = Control("CheckBox1");
    SendMessageW(box, BM_SETCHECK, SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    CheckBox1Click();
  });
  OnClick(Control("BitBtn1"), [this] { BitBtn1Click(); });
}

void TfrmStartFolder::InitPage() {
  allowEdit_ = Setting(kStartMenuSection, "允许用户修改文件夹名称") == "是";
  showOption_ = Setting(kStartMenuSection, "显示用户设置选项") == "是";
  SetEditText(Control("Edit1"), Wizard().Parms().StartMenuFolder);
  SetBgFile(Setting(kStartMenuSection, "图片"));
  TfrmBasePage::InitPage();
  SetWindowTextGbk(Control("BitBtn1"), Wizard().Language().GetText("057", "浏览(&B)..."));
  SetReadOnly(Control("Edit1"), !allowEdit_);
  EnableWindow(Control("BitBtn1"), allowEdit_);
  ShowWindow(Control("Label3"), showOption_ ? SW_SHOW : SW_HIDE);
  ShowWindow(Control("CheckBox1"), showOption_ ? SW_SHOW : SW_HIDE);
  SendMessageW(Control("CheckBox1"), BM_SETCHECK, Wizard().Parms().CreateStartMenu ? BST_CHECKED : BST_UNCHECKED, 0);
  CaptionFromLabel(Control("CheckBox1"), Control("Label3"));
}

void TfrmStartFolder::Edit1Change() { Wizard().Parms().StartMenuFolder = WindowTextGbk(Control("Edit1")); }

void TfrmStartFolder::CheckBox1Click() {
  Wizard().Parms().CreateStartMenu = SendMessageW(Control("CheckBox1"), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TfrmStartFolder::BitBtn1Click() {
  TfrmSelectFolder browser(GetAncestor(Handle(), GA_ROOT), Wizard().Language());
  browser.SetRoot(SpecialFolderPath(CSIDL_COMMON_PROGRAMS));
  browser.SetKind(TStartFolderKindEnum::tfkStart);
  browser.SetValue(WindowTextGbk(Control("Edit1")));
  if (browser.ShowModal()) SetEditText(Control("Edit1"), browser.Value());
}

// A name the user cannot change is never refused: with the box read-only
// and Browse off, a refusal would leave only Cancel.
bool TfrmStartFolder::CanGoNext() {
  if (!allowEdit_) return true;
  std::string problem = StartMenuFolderProblem(Wizard().Parms().StartMenuFolder);
  if (problem.empty()) return true;
  ShowWarning(problem);
  SetFocus(Control("Edit1"));
  return false;
}

// --- the install folder --------------------------------------------------------

TfrmSelectInsFolder::TfrmSelectInsFolder(const PageContext& context) : TfrmBasePage(context) {
  AddControls(kInsFolderControls, std::size(kInsFolderControls));
  panel1_ = std::make_unique<SearchPanel>(Handle(), Place({"Panel1", ControlClass::Label, 32, 96, 433, 105}));
  OnCommand(Control("Edit1"), EN_CHANGE, [this] { Edit1Change(); });
  OnClick(Control("BitBtn1"), [this] { BitBtn1Click(); });
}

TfrmSelectInsFolder::~TfrmSelectInsFolder() {
  if (Handle()) KillTimer(Handle(), kSearchTimer);
}

void TfrmSelectInsFolder::InitPage() {
  SetBgFile(Setting(kInstallFolderSection, "图片"));
  allowEdit_ = Setting(kInstallFolderSection, "允许用户修改安装路径") == "是";
  SetWindowTextGbk(Control("BitBtn1"), Wizard().Language().GetText("057", "浏览(&B)..."));
  TfrmBasePage::InitPage();
  panel1_->LocalizePanelLabels(Wizard().Language());  // the search panel's labels are the page's too
  SetEditText(Control("Edit1"), Wizard().Parms().InstallFolder);
  SetReadOnly(Control("Edit1"), !allowEdit_);
  EnableWindow(Control("BitBtn1"), allowEdit_);
  ShowWindow(panel1_->Handle(), Wizard().CompileInfo().GetInstallSearchParms().ScanDrives ? SW_SHOW : SW_HIDE);
}

std::int64_t TfrmSelectInsFolder::NeededSpace() const {
  TInstallWizard& wizard = const_cast<TfrmSelectInsFolder*>(this)->Wizard();
  return SpaceNeeded(wizard.CompileInfo().ComponentItems(), wizard.Parms());
}

void TfrmSelectInsFolder::EnterPage() {
  TfrmBasePage::EnterPage();
  ShowLabelText(Control("lNeedsSize"), FormatSize(NeededSpace(), UserDecimalSeparator()));
  TCOMPILE_INSSEARCH_PARMS search = Wizard().CompileInfo().GetInstallSearchParms();
  if (!search.RegKey.empty() || search.ScanDrives) SetTimer(Handle(), kSearchTimer, 100, nullptr);
}

void TfrmSelectInsFolder::Edit1Change() {
  std::string text = WindowTextGbk(Control("Edit1"));
  if (text.empty()) return;
  DiskSpaceCheck check = CheckDiskSpace(text[0], NeededSpace(), FreeBytesOnDrive, UserDecimalSeparator());
  ShowLabelText(Control("lDrvSize"), check.FreeText);
  if (check.Warn) ShowWarning(kLowDiskSpaceMessage);
  Wizard().Parms().InstallFolder = text;
}

void TfrmSelectInsFolder::BitBtn1Click() {
  TfrmSelectFolder browser(GetAncestor(Handle(), GA_ROOT), Wizard().Language());
  browser.SetValue(WindowTextGbk(Control("Edit1")));
  browser.SetKind(TStartFolderKindEnum::tfkFolder);
  if (browser.ShowModal()) SetEditText(Control("Edit1"), browser.Value());
}

void TfrmSelectInsFolder::OnTimer(UINT_PTR id) {
  if (id != kSearchTimer) return;
  KillTimer(Handle(), kSearchTimer);
  Timer1Timer();
}

bool TfrmSelectInsFolder::SearchProgress(const std::string& path) {
  panel1_->ShowLabelText(panel1_->Control("Label4"), path);
  ProcessPendingMessages();
  return !searchStopped_;
}

void TfrmSelectInsFolder::StopBusyWork() { searchStopped_ = true; }

void TfrmSelectInsFolder::SearchDrives(const TCOMPILE_INSSEARCH_PARMS& search) {
  // The search pumps messages: the user must not leave the page or change
  // the folder under it. Cancel stops it and keeps the folder shown.
  searchStopped_ = false;
  SetBusy(true);
  EnableWindow(Control("BitBtn1"), FALSE);
  SetReadOnly(Control("Edit1"), true);
  SystemDriveSource drives;
  std::string found = SearchInstalledFolder(search, Paths().ExeFolder, drives,
                                            [this](const std::string& path) { return SearchProgress(path); });
  SetReadOnly(Control("Edit1"), !allowEdit_);
  EnableWindow(Control("BitBtn1"), allowEdit_);
  SetBusy(false);
  if (!searchStopped_) SetEditText(Control("Edit1"), found);
}

void TfrmSelectInsFolder::Timer1Timer() {
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  struct Restore {
    HCURSOR Cursor;
    ~Restore() { SetCursor(Cursor); }
  } restore{previous};
  const TCOMPILE_INSSEARCH_PARMS search = Wizard().CompileInfo().GetInstallSearchParms();
  if (RegistryDefaultPath(search).empty()) {
    if (search.PromptIfNotFound) ShowInfo(search.Prompt);
    if (search.QuitIfNotFound) {
      ShowInfo(search.Prompt);
      RequestQuit();
    }
  }
  if (search.ScanDrives) SearchDrives(search);
  ShowWindow(panel1_->Handle(), SW_HIDE);
  Repaint(Control("Edit1"));
}

bool TfrmSelectInsFolder::CanGoNext() {
  if (!allowEdit_) return true;  // as on the Start-menu page: only Cancel would be left
  std::string problem = InstallFolderProblem(Wizard().Parms().InstallFolder);
  if (problem.empty()) return true;
  ShowWarning(problem);
  SetFocus(Control("Edit1"));
  return false;
}

}  // namespace anz
