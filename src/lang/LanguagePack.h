// Language selection and text lookup: the selected LanguageName, its
// LanguageTable, and the lookups every form uses.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lang/LanguageTable.h"
#include "text/GbkText.h"

namespace anz {

// What the language code reads from the configuration, at the moment it
// needs it. The install wizard answers through its TCompileInfo.
class LanguageSettings {
 public:
  virtual ~LanguageSettings() = default;
  virtual std::string GetProductName() const = 0;
  // Path of the (extracted) language file; empty when the package has none.
  virtual std::string GetLanguageFile() const = 0;
  // "Compile"/"多语言包": its first item, or "中文简体" when it is empty.
  virtual std::string GetDefaultLanguage() const = 0;
  // "Compile"/"多语言包" contains a comma.
  virtual bool HasLanguageChoice() const = 0;
  // The items of "Compile"/"多语言包" read as a comma list.
  virtual TextList GetLanguageChoices() const = 0;
};

class LanguagePack {
 public:
  explicit LanguagePack(const LanguageSettings& settings) : settings_(settings) {}

  // Selects a language: sets LanguageName, then replaces the table with the
  // texts of that language's section. A missing language file, or a name
  // without an entry in section "Language", leaves the table unchanged.
  void LoadLanguage(const std::string& name);

  // The table text for `id`, else `defaultText`; either way with every "%s"
  // (ASCII case folded, so "%S" too) replaced by the product name.
  std::string GetText(std::string_view id, std::string_view defaultText) const;
  // The table text for `id`, else empty; nothing replaced.
  std::string GetRawText(std::string_view id) const;

  const std::string& LanguageName() const { return languageName_; }
  const LanguageTable& Table() const { return table_; }
  const LanguageSettings& Settings() const { return settings_; }

 private:
  const LanguageSettings& settings_;
  std::string languageName_;
  LanguageTable table_;
};

// The language step of loading: with more than one language offered, the
// callback shows the language dialog (its result does not matter);
// otherwise the default language is loaded.
void ChooseLanguage(LanguagePack& pack, const std::function<void()>& onChooseLanguage);

}  // namespace anz
