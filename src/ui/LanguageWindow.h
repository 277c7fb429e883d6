// The language dialog as a window: the list of offered languages, OK and
// Cancel, shown modally during loading. Its behaviour (what is loaded when,
// what closing without OK restores) is TfrmLanguage's; this window mirrors
// that object's texts and forwards the user's choice.
#pragma once

#include "lang/LanguageDialog.h"
#include "ui/Form.h"

namespace anz {

class LanguageWindow : public Form {
 public:
  // Builds the dialog, hidden, with the first offered language already
  // loaded and applied. `owner` (may be nullptr) is disabled while it shows.
  LanguageWindow(LanguagePack& pack, HWND owner);

  // Shows the dialog and runs its message loop until it closes: OK (button
  // or Enter), Cancel (button or Esc) or None (the close box, or the
  // application was asked to quit).
  DialogResult ShowModal();

  const TfrmLanguage& Behaviour() const { return dialog_; }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowTexts();
  void cb_LanguageChange();
  void CloseWith(DialogResult result);

  TfrmLanguage dialog_;
  HWND owner_;
  DialogResult result_ = DialogResult::None;
  bool closed_ = false;
};

}  // namespace anz
