#include "ui/InfoPages.h"

#include <iterator>

#include "platform/Files.h"
#include "platform/System.h"

namespace anz {
namespace {

// The welcome texts start at x = 168, leaving the left part to the picture.
const ControlSpec kFirstControls[] = {
    {"Label6", ControlClass::Label, 168, 16, 329, 54, "001", "欢迎使用“%s”安装向导", FontStyle::Title,
     kDefaultColor, true},
    {"Label2", ControlClass::Label, 168, 78, 334, 62, "002",
     "欢迎使用“%s”，这个向导将指引您完成对“%s”的安装进程。", FontStyle::Normal, kDefaultColor, true},
    {"Label3", ControlClass::Label, 168, 149, 334, 52, "003",
     "在开始安装之前，建议先关闭其它应用程序，这将使安装向导能顺利安装所有文件。\r\r"
     "点击[下一步(&N)>]将继续。",
     FontStyle::Normal, kDefaultColor, true},
    {"Label4", ControlClass::Label, 168, 237, 320, 28, "", "", FontStyle::Normal, kDefaultColor, true},
    {"Label5", ControlClass::LinkLabel, 168, 267, 0, 0, "", "", FontStyle::Underline, kBlue},
    // A copy of the title text that the form keeps hidden.
    {"Label1", ControlClass::Label, 168, 16, 329, 54, "002", "", FontStyle::Normal, kDefaultColor, true, false},
};

const ControlSpec kProtectLabels[] = {
    {"Label7", ControlClass::Label, 16, 11, 0, 0, "004", "软件许可协议书", FontStyle::Bold, kBlack},
    {"Lb_Pro_Head", ControlClass::Label, 16, 30, 481, 28, "005", "请在继续安装之前，详细阅读下面协议",
     FontStyle::Normal, kBlack, true},
    {"Label6", ControlClass::Label, 16, 71, 398, 0, "006", "请仔细阅读该协议  按[PgDn]向上卷动页面",
     FontStyle::Normal, kDefaultColor, true},
    {"Label5", ControlClass::Label, 13, 291, 479, 24, "007",
     "如果您已仔细阅读，并同意该协议，单击[我同意(&T)]按钮继续安装，如果您选定取消， "
     "安装程序将会关闭。必须要同意该协议才能安装",
     FontStyle::Normal, kDefaultColor, true, true, Anchor::Bottom},
};
const ControlSpec kProtectPanel = {"Panel10", ControlClass::Label, 16, 93, 490, 191, "", "", FontStyle::Normal,
                                   kDefaultColor, false, true, Anchor::TopBottom};

const ControlSpec kReadmeLabels[] = {
    {"Label8", ControlClass::Label, 16, 13, 0, 0, "011", "软件自述说明", FontStyle::Bold, kBlack},
    {"Label15", ControlClass::Label, 16, 32, 0, 0, "012", "该信息是对软件使用的说明，请详细阅读。",
     FontStyle::Normal, kBlack},
    {"Label16", ControlClass::Label, 16, 78, 391, 0, "013", "请仔细阅读该说明  按[PgDn]向上卷动页面",
     FontStyle::Normal, kDefaultColor, true},
    {"Label17", ControlClass::Label, 17, 285, 468, 24, "014",
     "如果你已仔细阅读，单击[下一步(&N)>]按钮继续安装，如果你选定取消, 安装程序将会关闭。",
     FontStyle::Normal, kDefaultColor, true, true, Anchor::Bottom},
};
const ControlSpec kReadmePanel = {"Panel9", ControlClass::Label, 16, 97, 492, 174, "", "", FontStyle::Normal,
                                  kDefaultColor, false, true, Anchor::TopBottom};

// The forms were designed taller than the page area; what is anchored to
// the bottom moves up by the difference.
constexpr int kProtectDesignHeight = 319;
constexpr int kReadmeDesignHeight = 313;

const char* const kWelcomeSection = "欢迎页面";

}  // namespace

TfrmFirst::TfrmFirst(const PageContext& context) : TfrmBasePage(context) {
  AddControls(kFirstControls, std::size(kFirstControls));
  HWND link = Control("Label5");
  MakeLink(link, kBlue, kLinkHover);
  OnClick(link, [this] { Label5Click(); });
}

void TfrmFirst::InitPage() {
  SetLabelText(Control("Label4"), Setting(kWelcomeSection, "公司名称"));
  SetLabelText(Control("Label5"), Setting(kWelcomeSection, "网址链接"));
  SetBgFile(Setting(kWelcomeSection, "图片"));
  TfrmBasePage::InitPage();
}

void TfrmFirst::Label5Click() { OpenDocument(WindowTextGbk(Control("Label5"))); }

DocumentPage::DocumentPage(const PageContext& context, const char* section, const char* documentKey,
                           int designHeight, const ControlSpec* labels, std::size_t labelCount,
                           const ControlSpec& panel)
    : TfrmBasePage(context), section_(section), documentKey_(documentKey) {
  SetDesignHeight(designHeight);
  AddControls(labels, labelCount);
  webBrowser1_ = std::make_unique<DocumentView>(Handle(), Place(panel));
}

void DocumentPage::InitPage() {
  SetBgFile(Setting(section_, "图片"));
  TfrmBasePage::InitPage();
  std::string document = Setting(section_, documentKey_);
  if (!document.empty() && FileExists(document)) webBrowser1_->ShowFile(document);
}

TfrmProtect::TfrmProtect(const PageContext& context)
    : DocumentPage(context, "安装协议", "协议文件", kProtectDesignHeight, kProtectLabels,
                   std::size(kProtectLabels), kProtectPanel) {}

TfrmSoftDescription::TfrmSoftDescription(const PageContext& context)
    : DocumentPage(context, "软件使用说明", "说明文件", kReadmeDesignHeight, kReadmeLabels,
                   std::size(kReadmeLabels), kReadmePanel) {}

}  // namespace anz
