// The language file: an INI text in GBK, read the way the Windows profile
// functions read it.
//
// Reading rules:
//  - a line whose first non-blank character is "[" opens a section named by
//    the text up to the next "]" (blanks around the name dropped); a "[" line
//    without "]" is malformed and ignored;
//  - inside a section, a line holding "=" defines an entry: the key is the
//    text before the first "=", the value the text after it, both without
//    surrounding blanks; a value enclosed in a pair of equal quotation marks
//    (double or single) loses them; a value is then cut to 2047 bytes;
//  - section and key names match with ASCII letters folded; when a key occurs
//    twice, its first value counts; of two sections with the same name, only
//    the first is read;
//  - lines starting with ";", lines without "=", lines with an empty key and
//    lines before the first section are ignored;
//  - lines end at CR, LF or CR LF; the bytes are taken as GBK as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/GbkText.h"

namespace anz {

class LanguageFile {
 public:
  // The longest value a read gives; the rest is cut off.
  static constexpr std::size_t kMaxValueLength = 2047;

  LanguageFile() = default;
  explicit LanguageFile(std::string_view text);

  // Reads the file; false (and an empty file) when it cannot be read.
  bool Load(const std::string& path);

  // The value of `key` in `section`; empty when either is absent.
  std::string ReadString(std::string_view section, std::string_view key) const;
  // The keys of `section` in file order, a repeated key as often as it occurs
  // (as the profile functions list them); empty when the section is absent.
  TextList ReadSectionKeys(std::string_view section) const;
  bool HasSection(std::string_view section) const;

 private:
  struct Entry {
    std::string Key;
    std::string Value;
  };
  struct Section {
    std::string Name;
    std::vector<Entry> Entries;
  };

  void Parse(std::string_view text);
  const Section* FindSection(std::string_view name) const;

  std::vector<Section> sections_;
};

}  // namespace anz
