// The progress page, which runs the installation when it is entered, and
// the finish page with its end-action rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/BasePage.h"
#include "ui/core/FinishOptions.h"

namespace anz {

class TfrmStartIns : public TfrmBasePage {
 public:
  explicit TfrmStartIns(const PageContext& context);
  void InitPage() override;
  // Runs the installation, once: entering the page again does not run it
  // a second time.
  void EnterPage() override;

  void InstallProgress(const std::string& currentFileName, std::int64_t bytesDone, std::int64_t bytesTotal);

 private:
  bool installStarted_ = false;
  std::string shownFile_;
  int shownPercent_ = -1;
};

struct TFINISHED_INS_OPTION {
  HWND Label = nullptr;
  HWND CheckBox = nullptr;
  std::string ActionTarget;
};

class TfrmFinishIns : public TfrmBasePage {
 public:
  explicit TfrmFinishIns(const PageContext& context);
  void InitPage() override;

 private:
  void AddOption(const FinishOption& option);
  void OptionClick(HWND sender);

  int nextOptionTop_ = 176;
  std::vector<TFINISHED_INS_OPTION> options_;
};

}  // namespace anz
