#include "text/SystemNames.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include <ntsecapi.h>

#include "text/Encoding.h"
#else
#include <random>
#endif

namespace anz {
namespace {

void AppendHex(std::string& text, unsigned long value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += "0123456789ABCDEF"[(value >> shift) & 15];
}

}  // namespace

// A random GUID (version 4, as the system's CoCreateGuid makes): 16 random
// bytes from the system's generator, which, unlike CoCreateGuid, needs no
// COM library and so no window system loaded at start.
std::string NewGuidName() {
  unsigned char b[16];
#ifdef _WIN32
  // Without random bytes no name is unique: an empty name, which callers refuse.
  if (!RtlGenRandom(b, sizeof b)) return std::string();
#else
  std::random_device rd;
  for (auto& x : b) x = static_cast<unsigned char>(rd());
#endif
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  // 8-4-4-4-12 upper-case hex digits, formatted by hand (no printf in Setup.exe).
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    AppendHex(text, b[i], 2);
  }
  return text;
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
