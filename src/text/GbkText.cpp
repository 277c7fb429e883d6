#include "text/GbkText.h"

namespace anz {
namespace {

char FoldByte(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Does `what` occur at `pos` of `text`? Both are walked character by
// character: a GBK pair must match exactly, an ASCII byte folded.
bool MatchesAt(std::string_view text, std::size_t pos, std::string_view what) {
  if (text.size() - pos < what.size()) return false;
  std::size_t i = 0;
  while (i < what.size()) {
    std::size_t n = CharLengthAt(what, i);
    if (n == 2) {
      if (text[pos + i] != what[i] || text[pos + i + 1] != what[i + 1]) return false;
    } else if (FoldByte(text[pos + i]) != FoldByte(what[i])) {
      return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

std::size_t CharLengthAt(std::string_view text, std::size_t pos) {
  if (pos + 1 < text.size() && IsGbkLeadByte(static_cast<unsigned char>(text[pos]))) return 2;
  return 1;
}

std::string_view CutToBytes(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + CharLengthAt(text, end);
    if (next > maxBytes) break;
    end = next;
  }
  return text.substr(0, end);
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && MatchesAt(a, 0, b);
}

std::size_t FindText(std::string_view text, std::string_view what, std::size_t from) {
  if (what.empty()) return std::string_view::npos;
  std::size_t pos = 0;
  while (pos < from && pos < text.size()) pos += CharLengthAt(text, pos);
  for (; pos < text.size(); pos += CharLengthAt(text, pos)) {
    if (MatchesAt(text, pos, what)) {
      // A match whose last byte is the lead byte of a text character is no match.
      std::size_t end = pos + what.size();
      std::size_t walk = pos;
      while (walk < end) walk += CharLengthAt(text, walk);
      if (walk == end) return pos;
    }
  }
  return std::string_view::npos;
}

void SplitText(std::string_view text, std::string_view separator, TextList& list) {
  list.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t hit = FindText(text, separator, start);
    std::size_t end = hit == std::string_view::npos ? text.size() : hit;
    if (end > start) list.emplace_back(text.substr(start, end - start));
    if (hit == std::string_view::npos) break;
    start = hit + separator.size();
  }
}

std::string JoinWithBackslash(const TextList& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += '\\';
    out += list[i];
  }
  return out;
}

// A folder's last byte may be the trail byte of a GBK character that happens
// to be 0x5C; only a backslash standing as a character of its own is dropped.
bool EndsWithBackslash(std::string_view text) {
  std::size_t pos = 0, last = std::string_view::npos;
  while (pos < text.size()) {
    last = pos;
    pos += CharLengthAt(text, pos);
  }
  return last != std::string_view::npos && text.size() - last == 1 && text[last] == '\\';
}

std::string JoinPath(std::string_view folder, std::string_view relative) {
  std::string out(folder);
  if (EndsWithBackslash(out)) out.pop_back();
  if (relative.empty()) return out;
  if (relative.front() != '\\') out += '\\';
  out += relative;
  return out;
}

std::string CutThrough(std::string_view text, std::string_view marker) {
  std::size_t hit = FindText(text, marker);
  if (hit == std::string_view::npos) return std::string(text);
  return std::string(text.substr(hit + marker.size()));
}

std::string ReplacePlaceholder(std::string_view text, std::string_view placeholder,
                               std::string_view replacement) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t hit = FindText(text, placeholder, start);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(start, hit - start));
    out.append(replacement);
    start = hit + placeholder.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string FileNameOf(std::string_view path) {
  std::size_t cut = 0;
  for (std::size_t pos = 0; pos < path.size(); pos += CharLengthAt(path, pos)) {
    if (path[pos] == '\\' || path[pos] == '/') cut = pos + 1;
  }
  return std::string(path.substr(cut));
}

std::string PackagedFileName(std::string_view builderPath) {
  std::size_t cut = 0;
  for (std::size_t pos = 0; pos < builderPath.size(); pos += CharLengthAt(builderPath, pos)) {
    const char c = builderPath[pos];
    if (c == '\\' || c == '/' || c == ':') cut = pos + 1;
  }
  const std::string_view name = builderPath.substr(cut);
  if (name.empty() || name == "." || name == "..") return std::string();
  return std::string(name);
}

std::string FolderOf(std::string_view path) {
  std::size_t cut = std::string_view::npos;
  for (std::size_t pos = 0; pos < path.size(); pos += CharLengthAt(path, pos)) {
    if (path[pos] == '\\' || path[pos] == '/') cut = pos;
  }
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

std::string FoldAscii(std::string_view text) {
  std::string out(text);
  for (std::size_t pos = 0; pos < out.size(); pos += CharLengthAt(out, pos)) {
    out[pos] = FoldByte(out[pos]);
  }
  return out;
}

}  // namespace anz
