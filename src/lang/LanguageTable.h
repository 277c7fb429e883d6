// The texts of the selected language: one "id=text" entry per key of the
// language's section, in the order of the section's lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/GbkText.h"

namespace anz {

// A three-digit text identifier, "001" to "072", carried by each
// translatable control in its Hint.
using TextId = std::string;

class LanguageTable {
 public:
  void Clear() { entries_.clear(); }
  void Append(std::string_view id, std::string_view text);

  // The text of the first entry whose name (before its first "=") equals
  // `id` byte for byte.
  std::optional<std::string> Find(std::string_view id) const;

  bool Empty() const { return entries_.empty(); }
  // The whole entries ("id=text"), as the uninstall data stores them.
  const TextList& Entries() const { return entries_; }

 private:
  TextList entries_;
};

}  // namespace anz
