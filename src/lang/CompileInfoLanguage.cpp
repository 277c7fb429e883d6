#include "lang/CompileInfoLanguage.h"

#include "config/CommaList.h"

namespace anz {

TextList CompileInfoLanguageSettings::GetLanguageChoices() const {
  return ReadCommaList(config_.GetValue("Compile", "多语言包"));
}

}  // namespace anz
