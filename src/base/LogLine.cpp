#include "base/LogLine.h"

namespace anz {
namespace {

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
  return std::string(what) + " (system error " + std::to_string(code) + ")";
}

}  // namespace anz
