// The base of every wizard page: a borderless child of the host's page area
// with a background picture, transparent labels translated through their
// TextIds, and the two hooks the host calls.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ui/Form.h"
#include "ui/Picture.h"

namespace anz {

class TInstallWizard;

// What a page is given when it is made.
struct PageContext {
  TInstallWizard& Wizard;
  HWND PageArea;  // the host's page area, the parent of every page
};

class TfrmBasePage : public Form {
 public:
  using PaintHandler = std::function<void(const Picture&)>;
  // Told when the page starts (true) and ends (false) work that pumps
  // messages; the host keeps the user from leaving the page meanwhile.
  using BusyHandler = std::function<void(bool busy)>;

  explicit TfrmBasePage(const PageContext& context);

  // Runs once, after the page's controls exist: reads the page's settings.
  // The base version translates the labels (LocalizeLabels).
  virtual void InitPage();
  // Runs at every showing; the base version brings the page to the front.
  virtual void EnterPage();
  // Asked before Next leaves the page: false keeps the user on it (after
  // telling why).
  virtual bool CanGoNext() { return true; }
  // Cancel pressed while the page is busy: the work should end soon.
  virtual void StopBusyWork() {}

  // Writing the path loads the picture when the file exists.
  void SetBgFile(const std::string& path);
  const std::string& BgFile() const { return bgFile_; }
  const Picture& BgImage() const { return bgImage_; }
  // Called after the page has drawn its picture; a page without one never
  // calls it.
  void SetOnPaint(PaintHandler handler) { onPaint_ = std::move(handler); }
  void SetOnBusy(BusyHandler handler) { onBusy_ = std::move(handler); }

 protected:
  TInstallWizard& Wizard() { return wizard_; }
  // A setting of the configuration.
  std::string Setting(const char* section, const char* key) const;
  void PaintBackground(HDC dc) override;
  void SetBusy(bool busy) {
    if (onBusy_) onBusy_(busy);
  }

 private:
  TInstallWizard& wizard_;
  std::string bgFile_;
  Picture bgImage_;
  PaintHandler onPaint_;
  BusyHandler onBusy_;
};

}  // namespace anz
