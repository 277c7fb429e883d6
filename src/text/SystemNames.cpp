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

std::string NewGuidName() {
  unsigned char b[16];
#ifdef _WIN32
  GUID g{};
  CoCreateGuid(&g);
  char text[40];
  std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  (void)b;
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
  wchar_t buffer[261] = {};
  DWORD n = GetTempPathW(260, buffer);
  if (n == 0 || n > 260) return std::string();
  return WideToGbk(std::wstring(buffer, n));
#else
  const char* dir = std::getenv("TMPDIR");
  std::string out = (dir && *dir) ? dir : "/tmp";
  if (out.back() != '/') out += '/';
  return out;
#endif
}

}  // namespace anz
