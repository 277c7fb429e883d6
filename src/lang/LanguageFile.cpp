#include "lang/LanguageFile.h"

#include "text/GbkText.h"
#include "base/File.h"

namespace anz {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Splits at CR, LF and CR LF; empty lines are dropped.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      if (i > start) lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

}  // namespace

LanguageFile::LanguageFile(std::string_view text) { Parse(text); }

bool LanguageFile::Load(const std::string& path) {
  sections_.clear();
  std::string bytes;
  if (!TryReadFileBytes(path, bytes)) return false;
  Parse(bytes);
  return true;
}

void LanguageFile::Parse(std::string_view text) {
  Section* current = nullptr;
  for (std::string_view raw : SplitLines(text)) {
    std::string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // "]" is searched character-wise: it may be the trail byte of a GBK pair.
      std::size_t close = FindText(line, "]", 1);
      if (close == std::string_view::npos) continue;
      sections_.push_back({std::string(TrimBlanks(line.substr(1, close - 1))), {}});
      current = &sections_.back();
      continue;
    }
    std::size_t equals = line.find('=');  // "=" is never a GBK trail byte
    if (current == nullptr || equals == std::string_view::npos) continue;
    std::string_view key = TrimBlanks(line.substr(0, equals));
    if (key.empty()) continue;
    std::string_view value = Unquote(TrimBlanks(line.substr(equals + 1)));
    value = CutToBytes(value, kMaxValueLength);
    current->Entries.push_back({std::string(key), std::string(value)});
  }
}

const LanguageFile::Section* LanguageFile::FindSection(std::string_view name) const {
  for (const Section& section : sections_) {
    if (SameText(section.Name, name)) return &section;
  }
  return nullptr;
}

bool LanguageFile::HasSection(std::string_view section) const {
  return FindSection(section) != nullptr;
}

std::string LanguageFile::ReadString(std::string_view section, std::string_view key) const {
  const Section* found = FindSection(section);
  if (found == nullptr) return {};
  for (const Entry& entry : found->Entries) {
    if (SameText(entry.Key, key)) return entry.Value;
  }
  return {};
}

TextList LanguageFile::ReadSectionKeys(std::string_view section) const {
  TextList keys;
  if (const Section* found = FindSection(section)) {
    for (const Entry& entry : found->Entries) keys.push_back(entry.Key);
  }
  return keys;
}

}  // namespace anz
