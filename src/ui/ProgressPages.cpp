#include "ui/ProgressPages.h"

#include <commctrl.h>

#include <iterator>

#include "engine/InstallWizard.h"
#include "text/Encoding.h"
#include "platform/System.h"
#include "ui/core/PageTable.h"

namespace anz {
namespace {

const ControlSpec kStartInsControls[] = {
    {"Label28", ControlClass::Label, 16, 8, 0, 0, "033", "安装程序正在进行安装操作，请稍候...", FontStyle::Bold,
     kBlack},
    {"Label29", ControlClass::Label, 16, 28, 0, 0, "034", "安装过程中，请不要强制退出安装向导。否则会导致文件安装不完整",
     FontStyle::Normal, kBlack},
    {"Label30", ControlClass::Label, 16, 74, 459, 14, "", ""},
    {"Label31", ControlClass::Label, 480, 75, 0, 0, "", ""},
    {"ProgressBar1", ControlClass::ProgressBar, 16, 103, 481, 19},
    {"mInstall", ControlClass::Memo, 16, 133, 480, 140, "", "", FontStyle::Normal, kDefaultColor, false, false,
     Anchor::TopBottom},
};

const ControlSpec kFinishInsControls[] = {
    {"Label3", ControlClass::Label, 168, 16, 313, 57, "035", "“%s”安装向导已完成安装", FontStyle::Title,
     kDefaultColor, true},
    {"Label1", ControlClass::Label, 168, 82, 321, 46, "036",
     "安装程序已在您电脑中成功安装了“%s”，此应用程序可通过快捷方式启动运行。", FontStyle::Normal, kDefaultColor,
     true},
    {"Label2", ControlClass::Label, 168, 131, 0, 0, "037", "点击“完成”按钮退出安装向导"},
    // A copy of the title text that the form keeps hidden.
    {"Lb_Insted_Prog", ControlClass::Label, 168, 16, 313, 57, "035", "", FontStyle::Normal, kDefaultColor, true,
     false},
};

const char* const kProgressSection = "安装进程";

}  // namespace

TfrmStartIns::TfrmStartIns(const PageContext& context) : TfrmBasePage(context) {
  AddControls(kStartInsControls, std::size(kStartInsControls));
  SendMessageW(Control("ProgressBar1"), PBM_SETRANGE32, 0, 100);
}

void TfrmStartIns::InitPage() {
  SetBgFile(Setting(kProgressSection, "图片"));
  ShowWindow(Control("mInstall"), Setting(kProgressSection, "显示安装详细信息") == "启用" ? SW_SHOW : SW_HIDE);
  TfrmBasePage::InitPage();
}

void TfrmStartIns::EnterPage() {
  TfrmBasePage::EnterPage();
  ProcessPendingMessages();
  if (installStarted_) return;
  installStarted_ = true;
  TInstallWizard& wizard = Wizard();
  wizard.SetInstallProgressHandler(
      [this](const std::string& name, std::int64_t done, std::int64_t total) { InstallProgress(name, done, total); });
  wizard.SetMessagePump(&ProcessPendingMessages);
  struct DetachHandler {
    TInstallWizard& Wizard;
    ~DetachHandler() {
      Wizard.SetInstallProgressHandler(nullptr);
      Wizard.SetMessagePump(nullptr);
    }
  } detach{wizard};
  wizard.RunInstall();
}

// After every block: the bar, the file name and the percentage. A label is
// only redrawn when what it shows changes.
void TfrmStartIns::InstallProgress(const std::string& currentFileName, std::int64_t bytesDone,
                                   std::int64_t bytesTotal) {
  int percent = ProgressPercent(bytesDone, bytesTotal);
  SendMessageW(Control("ProgressBar1"), PBM_SETPOS, static_cast<WPARAM>(ProgressBarPosition(bytesDone, bytesTotal)), 0);
  // Both labels are empty, so hidden, until the first report.
  if (currentFileName != shownFile_ || shownPercent_ < 0) {
    shownFile_ = currentFileName;
    ShowLabelText(Control("Label30"), currentFileName);
  }
  if (percent != shownPercent_) {
    shownPercent_ = percent;
    ShowLabelText(Control("Label31"), std::to_string(percent) + "%");
  }
  ProcessPendingMessages();
  HWND details = Control("mInstall");
  if (IsWindowVisible(details)) {
    std::wstring line = GbkToWide(currentFileName) + L"\r\n";
    int end = GetWindowTextLengthW(details);
    SendMessageW(details, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(details, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
  }
}

TfrmFinishIns::TfrmFinishIns(const PageContext& context) : TfrmBasePage(context) {
  AddControls(kFinishInsControls, std::size(kFinishInsControls));
}

void TfrmFinishIns::InitPage() {
  SetBgFile(Setting("安装结束", "图片"));
  for (const FinishOption& option : BuildFinishOptions(Wizard().Parms())) AddOption(option);
  TfrmBasePage::InitPage();
  for (const TFINISHED_INS_OPTION& row : options_) CaptionFromLabel(row.CheckBox, row.Label);
}

void TfrmFinishIns::AddOption(const FinishOption& option) {
  std::string index = std::to_string(options_.size() + 1);
  std::string boxName = "Option" + index + "Box";
  std::string labelName = "Option" + index + "Label";
  ControlSpec box{boxName.c_str(), ControlClass::CheckBox, 168, nextOptionTop_, 14, 14};
  ControlSpec label{labelName.c_str(), ControlClass::LinkLabel, 188, nextOptionTop_, 0, 0, "",
                    option.Caption.c_str()};
  TFINISHED_INS_OPTION row;
  row.CheckBox = AddControl(box);
  row.Label = AddControl(label);
  row.ActionTarget = option.ActionTarget;
  SetWindowLongPtrW(row.CheckBox, GWLP_ID, option.Kind);  // the tag
  HWND boxWindow = row.CheckBox, labelWindow = row.Label;
  OnClick(boxWindow, [this, boxWindow] { OptionClick(boxWindow); });
  OnClick(labelWindow, [this, labelWindow] { OptionClick(labelWindow); });
  nextOptionTop_ += 24;
  options_.push_back(row);
  SendMessageW(boxWindow, BM_SETCHECK, BST_CHECKED, 0);
  OptionClick(boxWindow);
}

void TfrmFinishIns::OptionClick(HWND sender) {
  for (const TFINISHED_INS_OPTION& row : options_) {
    if (row.Label == sender) {
      bool checked = SendMessageW(row.CheckBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
      SendMessageW(row.CheckBox, BM_SETCHECK, checked ? BST_UNCHECKED : BST_CHECKED, 0);
      OptionClick(row.CheckBox);
      return;
    }
  }
  bool checked = SendMessageW(sender, BM_GETCHECK, 0, 0) == BST_CHECKED;
  SetEndActionFlag(Wizard().Parms(), static_cast<int>(GetWindowLongPtrW(sender, GWLP_ID)), checked);
}

}  // namespace anz
