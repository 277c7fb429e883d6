// The text pass over a form's controls, on a plain description of each
// control; the window layer copies Text and Visible into the real control.
#pragma once

#include <string>
#include <vector>

#include "lang/LanguagePack.h"

namespace anz {

enum class ControlKind { Form, Label, Button, Other };

struct LocalizableControl {
  std::string Name;   // designer name, such as "Label1"
  ControlKind Kind = ControlKind::Other;
  TextId Hint;        // empty: the control has no translatable text
  std::string Text;   // caption: built-in or configured, then translated
  bool Visible = true;
};

// Text := GetText(Hint, Text). A control without a Hint keeps its text, with
// "%s" still replaced by the product name.
void LocalizeControl(const LanguagePack& pack, LocalizableControl& control);

// The text pass of a wizard page over the controls it owns, in that order:
// every label is localized and hidden when its text is now empty. A label is
// never shown by this pass; other controls are left alone.
void LocalizeLabels(const LanguagePack& pack, const std::vector<LocalizableControl*>& controls);

}  // namespace anz
