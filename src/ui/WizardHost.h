// The wizard window: the fixed page table, one page shown at a time in the
// page area, the three buttons driven per page, the installation started
// by entering the progress page, and the author link.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/BasePage.h"
#include "ui/Form.h"
#include "ui/core/PageTable.h"

namespace anz {

class TInstallWizard;

class TFrmSetup : public Form {
 public:
  // `progressOnly` (/P): the progress page alone, which closes the wizard
  // when the run ends.
  explicit TFrmSetup(TInstallWizard& wizard, bool progressOnly = false);
  ~TFrmSetup() override;

  // Shows the window and runs its message loop until it closes (or the
  // application was asked to quit). An error that ended the installation
  // run is rethrown afterwards, while the window still shows, so that its
  // message appears over the wizard.
  void ShowModal();

  void ShowPage(int index);
  const WizardNavigation& Navigation() const { return navigation_; }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // PaintBoxPaint: the last page picture, unscaled at (0, 0); what shows of
  // it is the part behind the button strip.
  void PaintBackground(HDC dc) override;

 private:
  void BuildPageTable();
  void LoadAuthorLink();
  void ApplyButton(HWND button, const TPAGE_BUTTON_STAT& state);
  void bNextClick();
  void bPreviousClick();
  void bCancelClick();
  // While the page works, Back and Next are off and Cancel stops the work.
  void PageBusy(bool busy);
  void StopPageWork();
  // Asks, refuses or allows a close request; true when the window may close.
  bool FormCloseQuery();
  void Close();
  void PageImagePainted(const Picture& image);

  TInstallWizard& wizard_;
  WizardNavigation navigation_;
  std::unique_ptr<Form> pageArea_;  // p_Parent
  std::vector<std::unique_ptr<TfrmBasePage>> pageForms_;
  const Picture* lastPageImage_ = nullptr;
  std::string authorWebsite_;
  bool closed_ = false;
  bool pageBusy_ = false;
  bool previousWasEnabled_ = false;
  bool nextWasEnabled_ = false;
  bool progressOnly_ = false;
};

}  // namespace anz
