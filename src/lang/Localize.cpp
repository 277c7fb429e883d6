#include "lang/Localize.h"

namespace anz {

void LocalizeControl(const LanguagePack& pack, LocalizableControl& control) {
  control.Text = pack.GetText(control.Hint, control.Text);
}

void LocalizeLabels(const LanguagePack& pack, const std::vector<LocalizableControl*>& controls) {
  for (LocalizableControl* control : controls) {
    if (control->Kind != ControlKind::Label) continue;
    LocalizeControl(pack, *control);
    if (control->Text.empty()) control->Visible = false;
  }
}

}  // namespace anz
