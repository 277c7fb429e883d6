#include "lang/LanguageDialog.h"

namespace anz {

TfrmLanguage::TfrmLanguage(LanguagePack& pack)
    : PreviousLanguage(pack.LanguageName()), pack_(pack) {
  FillLanguageList();
}

void TfrmLanguage::FillLanguageList() {
  TextList choices = pack_.Settings().GetLanguageChoices();
  if (choices.empty()) return;
  cb_LanguageItems = std::move(choices);
  cb_LanguageItemIndex = 0;
  cb_LanguageChange();
}

void TfrmLanguage::cb_LanguageChange() {
  if (cb_LanguageItemIndex < 0 ||
      cb_LanguageItemIndex >= static_cast<int>(cb_LanguageItems.size())) {
    return;
  }
  pack_.LoadLanguage(cb_LanguageItems[cb_LanguageItemIndex]);
  ApplyDialogTexts();
}

void TfrmLanguage::ApplyDialogTexts() {
  for (LocalizableControl* control : {&Form, &Label1, &BitBtn1, &BitBtn2}) {
    LocalizeControl(pack_, *control);
  }
}

bool TfrmLanguage::FormCloseQuery(DialogResult result) {
  // During loading PreviousLanguage is empty: LanguageName becomes empty and
  // the table keeps the language last chosen in the box.
  if (result != DialogResult::Ok) pack_.LoadLanguage(PreviousLanguage);
  return true;
}

void TfrmLanguage::SelectLanguage(int index) {
  cb_LanguageItemIndex = index;
  cb_LanguageChange();
}

}  // namespace anz
