// The choice pages: components, additional tasks, and the ready page with
// its summary.
#pragma once

#include <vector>

#include "ui/BasePage.h"
#include "ui/core/ChoicePages.h"

namespace anz {

class TfrmComponent : public TfrmBasePage {
 public:
  explicit TfrmComponent(const PageContext& context);
  void InitPage() override;

 protected:
  LRESULT OnNotify(const NMHDR& header) override;

 private:
  void FillComponents();
  void UpdateSelection();
  bool RowChecked(int row) const;

  bool filling_ = false;
};

class TfrmAddition : public TfrmBasePage {
 public:
  explicit TfrmAddition(const PageContext& context);
  void InitPage() override;

 private:
  void BoxClick(const char* box);
};

class TfrmReady : public TfrmBasePage {
 public:
  explicit TfrmReady(const PageContext& context);
  void InitPage() override;
  void EnterPage() override;

 private:
  void BuildSummary();
};

}  // namespace anz
