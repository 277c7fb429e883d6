#include "config/CommaList.h"

namespace anz {
namespace {

bool IsBlankOrControl(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code <= 32;
}

bool IsSkippable(char c) { return c != '\0' && IsBlankOrControl(c); }

class CommaListReader {
 public:
  explicit CommaListReader(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

  TextList Read() {
    TextList items;
    SkipBlanks();
    while (!AtEnd()) {
      items.push_back(Peek() == '"' ? QuotedItem() : PlainItem());
      SkipBlanks();
      if (!AtEnd() && Peek() == ',') {
        ++pos_;
        if (AtEnd()) items.emplace_back();
        SkipBlanks();
      }
    }
    return items;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }
  void SkipBlanks() {
    while (!AtEnd() && IsSkippable(Peek())) ++pos_;
  }

  std::string PlainItem() {
    const std::size_t start = pos_;
    while (!AtEnd() && !IsBlankOrControl(Peek()) && Peek() != ',') pos_ += CharLengthAt(text_, pos_);
    return std::string(text_.substr(start, pos_ - start));
  }

  // From the opening quote to the matching closing one; an unclosed quote
  // takes the rest of the text.
  std::string QuotedItem() {
    std::string item;
    ++pos_;
    while (!AtEnd()) {
      if (Peek() == '"') {
        ++pos_;
        if (AtEnd() || Peek() != '"') return item;
        item += '"';
        ++pos_;
        continue;
      }
      const std::size_t length = CharLengthAt(text_, pos_);
      item.append(text_.substr(pos_, length));
      pos_ += length;
    }
    return item;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

bool NeedsQuotes(const std::string& item) {
  for (char c : item)
    if (IsBlankOrControl(c) || c == '"' || c == ',') return true;
  return false;
}

std::string Quoted(const std::string& item) {
  std::string out = "\"";
  for (char c : item) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

}  // namespace

TextList ReadCommaList(std::string_view text) { return CommaListReader(text).Read(); }

std::string WriteCommaList(const TextList& items) {
  if (items.size() == 1 && items.front().empty()) return "\"\"";
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += NeedsQuotes(items[i]) ? Quoted(items[i]) : items[i];
  }
  return out;
}

}  // namespace anz
