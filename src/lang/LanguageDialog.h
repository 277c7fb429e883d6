// The behaviour of the language dialog TfrmLanguage, without windows: the
// window layer shows it modally, mirrors the controls below and forwards
// the user's choice and the closing result.
#pragma once

#include <string>

#include "lang/LanguagePack.h"
#include "lang/Localize.h"

namespace anz {

enum class DialogResult { None, Ok, Cancel };

class TfrmLanguage {
 public:
  // Remembers the current LanguageName as PreviousLanguage and fills the
  // list, which loads the first language offered.
  explicit TfrmLanguage(LanguagePack& pack);

  // Fills cb_Language from "多语言包", selects the first item and runs
  // cb_LanguageChange; an empty list leaves everything as it is.
  void FillLanguageList();
  // Loads the selected language and re-labels the dialog.
  void cb_LanguageChange();
  // Re-labels the form, Label1, BitBtn1 and BitBtn2; a text the new language
  // lacks keeps the wording shown before.
  void ApplyDialogTexts();
  // The dialog may always close; any result but OK reloads PreviousLanguage.
  bool FormCloseQuery(DialogResult result);

  // The user picks item `index` of the list.
  void SelectLanguage(int index);

  LocalizableControl Form{"frmLanguage", ControlKind::Form, "052", "语言选择"};
  LocalizableControl Label1{"Label1", ControlKind::Label, "053",
                            "请选择安装向导在安装设置过程中，所显示的语言类型。"};
  LocalizableControl BitBtn1{"BitBtn1", ControlKind::Button, "058", "确定(&O)"};
  LocalizableControl BitBtn2{"BitBtn2", ControlKind::Button, "040", "取消(&C)"};
  TextList cb_LanguageItems;
  int cb_LanguageItemIndex = -1;

  std::string PreviousLanguage;

 private:
  LanguagePack& pack_;
};

}  // namespace anz
