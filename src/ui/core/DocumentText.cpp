#include "ui/core/DocumentText.h"

#include <cstdint>
#include <optional>

#include "text/Encoding.h"
#include "text/GbkText.h"

namespace anz {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWithFolded(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the UTF-8 sequence at `pos`, 0 when it is not a valid one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || pos + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Valid UTF-8 that holds at least one character beyond ASCII.
bool LooksLikeUtf8(std::string_view text) {
  bool beyondAscii = false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = Utf8SequenceLength(text, pos);
    if (length == 0) return false;
    beyondAscii = beyondAscii || length > 1;
    pos += length;
  }
  return beyondAscii;
}

// UTF-8 to GBK, one character at a time where the whole text does not
// convert: what GBK lacks (or what is no UTF-8) becomes "?".
std::string Utf8ToGbkLossy(std::string_view utf8) {
  if (std::optional<std::string> whole = Utf8ToGbk(utf8)) return *whole;
  std::string out;
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::size_t length = Utf8SequenceLength(utf8, pos);
    if (length == 0) {
      out += '?';
      ++pos;
      continue;
    }
    std::optional<std::string> one = Utf8ToGbk(utf8.substr(pos, length));
    out += one ? *one : std::string("?");
    pos += length;
  }
  return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string out;
  for (std::size_t pos = 0; pos + 1 < bytes.size(); pos += 2) {
    std::uint32_t unit = static_cast<unsigned char>(bytes[pos]) |
                         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + 1])) << 8;
    if (unit >= 0xD800 && unit <= 0xDBFF && pos + 3 < bytes.size()) {
      std::uint32_t low = static_cast<unsigned char>(bytes[pos + 2]) |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + 3])) << 8;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        pos += 2;
        continue;
      }
    }
    AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  return out;
}

std::string CodePointToGbk(std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return "?";
  std::string utf8;
  AppendUtf8(utf8, cp);
  return Utf8ToGbkLossy(utf8);
}

// --- HTML -------------------------------------------------------------------

struct NamedEntity {
  std::string_view Name;
  std::uint32_t CodePoint;
};
constexpr NamedEntity kEntities[] = {
    {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},     {"apos", '\''},
    {"nbsp", ' '},      {"copy", 0xA9},     {"reg", 0xAE},      {"trade", 0x2122}, {"middot", 0xB7},
    {"mdash", 0x2014},  {"ndash", 0x2013},  {"hellip", 0x2026}, {"ldquo", 0x201C}, {"rdquo", 0x201D},
    {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"times", 0xD7},    {"deg", 0xB0},     {"bull", 0x2022},
};

// Decodes the entity starting at `pos` (at "&"); returns its text and sets
// `length`, or nothing when no entity starts there.
std::optional<std::string> DecodeEntity(std::string_view html, std::size_t pos, std::size_t& length) {
  std::size_t semicolon = html.find(';', pos);
  if (semicolon == std::string_view::npos || semicolon - pos > 10) return std::nullopt;
  std::string_view name = html.substr(pos + 1, semicolon - pos - 1);
  length = semicolon - pos + 1;
  if (!name.empty() && name[0] == '#') {
    bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t cp = 0;
    for (char c : digits) {
      int value = c >= '0' && c <= '9' ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (value < 0 || cp > 0x10FFFF) return std::nullopt;
      cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
    }
    return CodePointToGbk(cp);
  }
  for (const NamedEntity& entity : kEntities) {
    if (entity.Name == name) return CodePointToGbk(entity.CodePoint);
  }
  return std::nullopt;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The element name of a tag's inside ("p class=x", "/div", "br/"), folded.
std::string TagName(std::string_view inside, bool& closing) {
  closing = !inside.empty() && inside[0] == '/';
  std::size_t start = closing ? 1 : 0;
  std::size_t end = start;
  while (end < inside.size() && !IsSpace(inside[end]) && inside[end] != '/' && inside[end] != '>') ++end;
  return FoldAscii(inside.substr(start, end - start));
}

bool OneOf(const std::string& name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (name == n) return true;
  }
  return false;
}

// Builds the text: blanks fold to one, line breaks are requested and merged.
class TextBuilder {
 public:
  void Text(std::string_view text, bool preformatted) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (preformatted) {
        if (c == '\r') continue;
        if (c == '\n') {
          out_ += "\r\n";
          pendingSpace_ = false;
          continue;
        }
        Flush();
        out_ += c;
      } else if (IsSpace(c)) {
        pendingSpace_ = true;
      } else {
        Flush();
        out_ += c;
      }
    }
  }
  void Raw(std::string_view text) {
    Flush();
    out_ += text;
  }
  // Ends the current line; `blankLine` leaves an empty line after it.
  void Break(bool blankLine) {
    pendingSpace_ = false;
    int wanted = blankLine ? 2 : 1;
    int have = TrailingBreaks();
    if (out_.empty()) return;
    for (; have < wanted; ++have) out_ += "\r\n";
  }
  void LineBreak() {
    pendingSpace_ = false;
    out_ += "\r\n";
  }
  std::string Result() {
    while (EndsWith("\r\n")) out_.resize(out_.size() - 2);
    return out_;
  }

 private:
  void Flush() {
    if (pendingSpace_ && !out_.empty() && !EndsWith("\n")) out_ += ' ';
    pendingSpace_ = false;
  }
  bool EndsWith(std::string_view s) const {
    return out_.size() >= s.size() && out_.compare(out_.size() - s.size(), s.size(), s) == 0;
  }
  int TrailingBreaks() const {
    int n = 0;
    for (std::size_t end = out_.size(); end >= 2 && out_.compare(end - 2, 2, "\r\n") == 0; end -= 2) ++n;
    return n;
  }

  std::string out_;
  bool pendingSpace_ = false;
};

}  // namespace

DocumentKind DetectDocumentKind(std::string_view fileName, std::string_view bytes) {
  std::string_view body = bytes;
  if (StartsWith(body, "\xEF\xBB\xBF")) body.remove_prefix(3);
  if (StartsWith(body, "{\\rtf")) return DocumentKind::Rtf;
  if (EndsWithFolded(fileName, ".htm") || EndsWithFolded(fileName, ".html")) return DocumentKind::Html;
  std::size_t first = body.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && body[first] == '<') {
    std::string head = FoldAscii(body.substr(first, 15));
    if (StartsWith(head, "<!doctype html") || StartsWith(head, "<html") || StartsWith(head, "<body") ||
        StartsWith(head, "<head")) {
      return DocumentKind::Html;
    }
  }
  return DocumentKind::Text;
}

std::string DocumentBytesToGbk(std::string_view bytes, DocumentKind kind) {
  if (StartsWith(bytes, "\xFF\xFE")) return Utf8ToGbkLossy(Utf16LeToUtf8(bytes.substr(2)));
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return Utf8ToGbkLossy(bytes.substr(3));
  bool declaredUtf8 = false;
  if (kind == DocumentKind::Html) {
    std::string head = FoldAscii(bytes.substr(0, 4096));
    declaredUtf8 = head.find("charset=utf-8") != std::string::npos ||
                   head.find("charset=\"utf-8\"") != std::string::npos;
  }
  if (declaredUtf8 || LooksLikeUtf8(bytes)) return Utf8ToGbkLossy(bytes);
  return std::string(bytes);
}

std::string HtmlToText(std::string_view html) {
  TextBuilder text;
  int preformatted = 0;
  std::size_t pos = 0;
  while (pos < html.size()) {
    char c = html[pos];
    if (c == '<') {
      if (html.compare(pos, 4, "<!--") == 0) {
        std::size_t end = html.find("-->", pos + 4);
        pos = end == std::string_view::npos ? html.size() : end + 3;
        continue;
      }
      std::size_t end = html.find('>', pos + 1);
      if (end == std::string_view::npos) break;  // an unfinished tag ends the text
      bool closing = false;
      std::string name = TagName(html.substr(pos + 1, end - pos - 1), closing);
      pos = end + 1;
      if (!closing && OneOf(name, {"script", "style", "head", "title"})) {
        // Everything up to the matching end tag is not shown.
        std::string folded = FoldAscii(html.substr(pos));
        std::size_t close = folded.find("</" + name);
        if (close == std::string::npos) break;
        std::size_t after = html.find('>', pos + close);
        pos = after == std::string_view::npos ? html.size() : after + 1;
        continue;
      }
      if (name == "br") {
        text.LineBreak();
      } else if (OneOf(name, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "table", "ul", "ol"})) {
        text.Break(true);
      } else if (name == "pre") {
        text.Break(true);
        preformatted += closing ? -1 : 1;
        if (preformatted < 0) preformatted = 0;
      } else if (name == "li") {
        text.Break(false);
        if (!closing) text.Raw("· ");
      } else if (OneOf(name, {"div", "tr", "dt", "dd", "hr", "section", "article", "header", "footer"})) {
        text.Break(false);
      } else if (OneOf(name, {"td", "th"}) && !closing) {
        text.Text(" ", false);
      }
      continue;
    }
    if (c == '&') {
      std::size_t length = 0;
      if (std::optional<std::string> decoded = DecodeEntity(html, pos, length)) {
        text.Raw(*decoded);
        pos += length;
        continue;
      }
    }
    std::size_t next = pos + CharLengthAt(html, pos);
    text.Text(html.substr(pos, next - pos), preformatted > 0);
    pos = next;
  }
  return text.Result();
}

std::string NormalizeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace anz
