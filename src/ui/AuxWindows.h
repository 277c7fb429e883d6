// The two windows around the wizard: the loading window that follows the
// extraction of the support files, and the background window that fills the
// work area with the configured picture behind the wizard.
#pragma once

#include <cstdint>
#include <string>

#include "ui/Form.h"
#include "ui/Picture.h"
#include "ui/core/LoadingBar.h"

namespace anz {

class LanguagePack;
class TCompileInfo;
class TCustomInstallWizard;

class TfrmLoading : public Form {
 public:
  // Attaches LoadProgress as the reader's load progress handler and takes
  // the texts (built-in ones unless a language is already loaded). The
  // window itself is built, hidden, when it first shows: a setup that never
  // shows it builds no window.
  TfrmLoading(TCustomInstallWizard& reader, const LanguagePack& pack);
  ~TfrmLoading() override;

  // Shows the window without making it modal.
  void ShowLoading();
  // Detaches the load progress handler when it is still attached, then
  // hides the window.
  void CloseLoading();
  // The bar follows the bytes; then pending window messages are processed.
  // The file name is not shown.
  void LoadProgress(const std::string& currentFileName, std::int64_t bytesDone, std::int64_t bytesTotal);

 private:
  void Build();
  void ShowBar();

  TCustomInstallWizard& reader_;
  std::string caption_;
  std::string label_;
  BarRange bar_{100, 0};  // a new progress bar's own range and position
};

class TfrmBackground : public Form {
 public:
  // Keeps the configuration; the window is built over the desktop work area,
  // with the picture "背景图片" when the file exists, when it first shows.
  explicit TfrmBackground(const TCompileInfo& config);

  // FormShow: on top of the z-order at its place, shown.
  void Show();
  const Picture& BgImage() const { return bgImage_; }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // FormPaint: the face colour, and the picture stretched over the client area.
  void PaintBackground(HDC dc) override;

 private:
  void Build();
  void LoadImage(const TCompileInfo& config);

  const TCompileInfo& config_;
  Picture bgImage_;
};

}  // namespace anz
