#include "base/LogLine.h"

#ifdef _WIN32
#include <windows.h>

#include "text/Encoding.h"
#endif

namespace anz {
namespace {

// The system's own words for an error code, on one line; empty where it has
// none (and in the portable build, whose codes the tools print alone).
std::string SystemErrorText(unsigned long code) {
#ifdef _WIN32
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words(text ? text : L"", text ? n : 0);
  LocalFree(text);
  for (wchar_t& c : words)
    if (c == L'\r' || c == L'\n') c = L' ';
  while (!words.empty() && (words.back() == L' ' || words.back() == L'.')) words.pop_back();
  return WideToGbk(words);
#else
  (void)code;
  return std::string();
#endif
}

void AppendNumber(std::string& out, int value, int digits) {
  char buffer[12];
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(buffer, static_cast<std::size_t>(digits));
}

}  // namespace

std::string FormatLogLine(const LogTime& t, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 26);
  AppendNumber(line, t.Year, 4);
  line += '-';
  AppendNumber(line, t.Month, 2);
  line += '-';
  AppendNumber(line, t.Day, 2);
  line += ' ';
  AppendNumber(line, t.Hour, 2);
  line += ':';
  AppendNumber(line, t.Minute, 2);
  line += ':';
  AppendNumber(line, t.Second, 2);
  line += '.';
  AppendNumber(line, t.Millisecond, 3);
  line += ' ';
  bool inBreak = false;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!inBreak) line += " / ";
      inBreak = true;
      continue;
    }
    inBreak = false;
    line += c;
  }
  line += "\r\n";
  return line;
}

std::string WithSystemError(std::string_view what, unsigned long code) {
  const std::string words = SystemErrorText(code);
  return std::string(what) + " (system error " + std::to_string(code) + (words.empty() ? "" : ": " + words) + ")";
}

}  // namespace anz
