// The language settings as the configuration holds them.
#pragma once

#include "config/CompileInfo.h"
#include "lang/LanguagePack.h"

namespace anz {

class CompileInfoLanguageSettings : public LanguageSettings {
 public:
  explicit CompileInfoLanguageSettings(const TCompileInfo& config) : config_(config) {}

  std::string GetProductName() const override { return config_.GetProductName(); }
  std::string GetLanguageFile() const override { return config_.GetLanguageFile(); }
  std::string GetDefaultLanguage() const override { return config_.GetDefaultLanguage(); }
  bool HasLanguageChoice() const override { return config_.HasLanguageChoice(); }
  TextList GetLanguageChoices() const override;

 private:
  const TCompileInfo& config_;
};

}  // namespace anz
