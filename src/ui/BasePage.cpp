#include "ui/BasePage.h"

#include "engine/InstallWizard.h"
#include "platform/Files.h"

namespace anz {

TfrmBasePage::TfrmBasePage(const PageContext& context) : wizard_(context.Wizard) {
  RECT area;
  GetClientRect(context.PageArea, &area);
  CreateFormWindow(context.PageArea, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, area, "");
}

void TfrmBasePage::InitPage() { LocalizeFormLabels(wizard_.Language()); }

void TfrmBasePage::EnterPage() {
  SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void TfrmBasePage::SetBgFile(const std::string& path) {
  bgFile_ = path;
  if (!path.empty() && FileExists(path)) bgImage_.LoadFromFile(path);
}

std::string TfrmBasePage::Setting(const char* section, const char* key) const {
  return wizard_.CompileInfo().GetValue(section, key);
}

void TfrmBasePage::PaintBackground(HDC dc) {
  Form::PaintBackground(dc);
  if (bgImage_.Empty()) return;
  bgImage_.Draw(dc, 0, 0);
  if (onPaint_) onPaint_(bgImage_);
}

}  // namespace anz
