#include "text/SystemNames.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <objbase.h>
#include <windows.h>

#include "text/Encoding.h"
#else
#include <random>
#endif

namespace anz {
namespace {

[[maybe_unused]] void AppendHex(std::string& text, unsigned long value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += "0123456789ABCDEF"[(value >> shift) & 15];
}

}  // namespace

std::string NewGuidName() {
  unsigned char b[16];
#ifdef _WIN32
  GUID g{};
  (void)b;
  // Without a GUID no name is unique: an empty name, which callers refuse.
  if (FAILED(CoCreateGuid(&g))) return std::string();
  // 8-4-4-4-12 upper-case hex digits, formatted by hand (no printf in Setup.exe).
  std::string text;
  AppendHex(text, g.Data1, 8);
  text += '-';
  AppendHex(text, g.Data2, 4);
  text += '-';
  AppendHex(text, g.Data3, 4);
  text += '-';
  for (int i = 0; i < 8; ++i) {
    if (i == 2) text += '-';
    AppendHex(text, g.Data4[i], 2);
  }
  return text;
#else
  std::random_device rd;
  for (auto& x : b) x = static_cast<unsigned char>(rd());
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char text[40];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return text;
#endif
}

std::string TempFolderPath() {
#ifdef _WIN32
  wchar_t buffer[MAX_PATH + 1] = {};
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) return std::string();
  return SystemPathToGbk(std::wstring(buffer, n));
#else
  const char* dir = std::getenv("TMPDIR");
  std::string out = (dir && *dir) ? dir : "/tmp";
  if (out.back() != '/') out += '/';
  return out;
#endif
}

}  // namespace anz
