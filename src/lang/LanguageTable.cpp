#include "lang/LanguageTable.h"

namespace anz {

void LanguageTable::Append(std::string_view id, std::string_view text) {
  std::string entry(id);
  entry += '=';
  entry += text;
  entries_.push_back(std::move(entry));
}

std::optional<std::string> LanguageTable::Find(std::string_view id) const {
  for (const std::string& entry : entries_) {
    std::size_t equals = entry.find('=');  // "=" is never a GBK trail byte
    if (std::string_view(entry).substr(0, equals) == id) return entry.substr(equals + 1);
  }
  return std::nullopt;
}

}  // namespace anz
