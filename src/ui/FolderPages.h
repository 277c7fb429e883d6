// The Start-menu folder page and the install folder page.
#pragma once

#include <memory>

#include "config/InstallSearchParms.h"
#include "ui/BasePage.h"

namespace anz {

class TfrmStartFolder : public TfrmBasePage {
 public:
  explicit TfrmStartFolder(const PageContext& context);
  void InitPage() override;
  bool CanGoNext() override;

 private:
  void Edit1Change();
  void CheckBox1Click();
  void BitBtn1Click();

  bool allowEdit_ = false;
  bool showOption_ = false;
};

class TfrmSelectInsFolder : public TfrmBasePage {
 public:
  explicit TfrmSelectInsFolder(const PageContext& context);
  ~TfrmSelectInsFolder() override;
  void InitPage() override;
  void EnterPage() override;
  bool CanGoNext() override;
  void StopBusyWork() override;

 protected:
  void OnTimer(UINT_PTR id) override;

 private:
  void Edit1Change();
  void BitBtn1Click();
  void Timer1Timer();
  void SearchDrives(const TCOMPILE_INSSEARCH_PARMS& search);
  bool SearchProgress(const std::string& path);
  std::int64_t NeededSpace() const;

  bool allowEdit_ = false;
  bool searchStopped_ = false;
  std::unique_ptr<Form> panel1_;
};

}  // namespace anz
