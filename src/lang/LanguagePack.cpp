#include "lang/LanguagePack.h"

#include "lang/LanguageFile.h"

namespace anz {

void LanguagePack::LoadLanguage(const std::string& name) {
  languageName_ = name;
  std::string path = settings_.GetLanguageFile();
  if (path.empty()) return;
  LanguageFile file;
  file.Load(path);  // an unreadable file reads as empty: no section found below
  std::string section = file.ReadString("Language", name);
  if (section.empty()) return;
  // A section name the file lacks empties the table: the built-in texts show.
  table_.Clear();
  for (const std::string& key : file.ReadSectionKeys(section)) {
    table_.Append(key, file.ReadString(section, key));
  }
}

std::string LanguagePack::GetText(std::string_view id, std::string_view defaultText) const {
  std::optional<std::string> text = table_.Find(id);
  return ReplacePlaceholder(text ? *text : std::string(defaultText), "%s",
                            settings_.GetProductName());
}

std::string LanguagePack::GetRawText(std::string_view id) const {
  return table_.Find(id).value_or(std::string());
}

void ChooseLanguage(LanguagePack& pack, const std::function<void()>& onChooseLanguage) {
  if (pack.Settings().HasLanguageChoice()) {
    if (onChooseLanguage) onChooseLanguage();
    return;
  }
  pack.LoadLanguage(pack.Settings().GetDefaultLanguage());
}

}  // namespace anz
