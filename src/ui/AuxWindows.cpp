#include "ui/AuxWindows.h"

#include <commctrl.h>

#include <iterator>

#include "config/CompileInfo.h"
#include "lang/Localize.h"
#include "package/CustomInstallWizard.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "ui/core/LoadingBar.h"

namespace anz {
namespace {

constexpr int kLoadingWidth = 382;
constexpr int kLoadingHeight = 122;

const char* const kLoadingCaption = "加载进度";
const char* const kLoadingText = "安装程序正在读取资源文件，请稍后...";

const ControlSpec kLoadingControls[] = {
    {"Label1", ControlClass::Label, 24, 32, 0, 0, "054", kLoadingText},
    {"ProgressBar1", ControlClass::ProgressBar, 24, 56, 337, 17},
};

}  // namespace

TfrmLoading::TfrmLoading(TCustomInstallWizard& reader, const LanguagePack& pack) : reader_(reader) {
  reader_.SetLoadProgressHandler([this](const std::string& name, std::int64_t done, std::int64_t total) {
    LoadProgress(name, done, total);
  });
  // ApplyTexts, with the language of this moment.
  LocalizableControl caption{"frmLoading", ControlKind::Form, "055", kLoadingCaption};
  LocalizeControl(pack, caption);
  caption_ = caption.Text;
  LocalizableControl text{"Label1", ControlKind::Label, "054", kLoadingText};
  LocalizeControl(pack, text);
  label_ = text.Text;
}

TfrmLoading::~TfrmLoading() {
  // The handler points at this window: it must not outlive it.
  if (reader_.HasLoadProgressHandler()) reader_.SetLoadProgressHandler(nullptr);
}

void TfrmLoading::Build() {
  if (Handle()) return;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;
  CreateFormWindow(nullptr, style, exStyle, CentredWindowRect(kLoadingWidth, kLoadingHeight, style, exStyle),
                   kLoadingCaption);
  AddControls(kLoadingControls, std::size(kLoadingControls));
  SetWindowTextGbk(Handle(), caption_);
  SetLabelText(Control("Label1"), label_);
  ShowBar();
}

void TfrmLoading::ShowLoading() {
  Build();
  ShowWindow(Handle(), SW_SHOW);
  UpdateWindow(Handle());
}

void TfrmLoading::CloseLoading() {
  if (reader_.HasLoadProgressHandler()) reader_.SetLoadProgressHandler(nullptr);
  if (Handle()) ShowWindow(Handle(), SW_HIDE);
}

void TfrmLoading::ShowBar() {
  HWND progress = Control("ProgressBar1");
  SendMessageW(progress, PBM_SETRANGE32, 0, bar_.Maximum);
  SendMessageW(progress, PBM_SETPOS, static_cast<WPARAM>(bar_.Position), 0);
}

void TfrmLoading::LoadProgress(const std::string& /*currentFileName*/, std::int64_t bytesDone,
                               std::int64_t bytesTotal) {
  bar_ = LoadingBarRange(bytesDone, bytesTotal);
  if (!Handle()) return;
  ShowBar();
  ProcessPendingMessages();
}

TfrmBackground::TfrmBackground(const TCompileInfo& config) : config_(config) {}

void TfrmBackground::Build() {
  if (Handle()) return;
  RECT area{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
    area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  CreateFormWindow(nullptr, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, WS_EX_APPWINDOW, area, "背景窗口");
  LoadImage(config_);
}

void TfrmBackground::LoadImage(const TCompileInfo& config) {
  std::string path = config.GetBackgroundImage();
  // A file that is no readable picture leaves the window in its face colour.
  if (!path.empty() && FileExists(path)) bgImage_.LoadFromFile(path);
}

void TfrmBackground::Show() {
  Build();
  SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  UpdateWindow(Handle());
}

void TfrmBackground::PaintBackground(HDC dc) {
  Form::PaintBackground(dc);
  if (bgImage_.Empty()) return;
  RECT client;
  GetClientRect(Handle(), &client);
  bgImage_.DrawStretched(dc, client);
}

LRESULT TfrmBackground::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      InvalidateRect(Handle(), nullptr, FALSE);
      break;
    case WM_MOUSEACTIVATE:
      // A click on the background does not raise it over the wizard.
      return MA_NOACTIVATE;
    default:
      break;
  }
  return Form::HandleMessage(message, wParam, lParam);
}

}  // namespace anz
