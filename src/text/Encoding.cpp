#include "text/Encoding.h"

#include "text/WideUtf8.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

namespace anz {

#ifdef _WIN32
namespace {
constexpr UINT kGbk = 936;

std::wstring ToWide(UINT codePage, DWORD flags, std::string_view text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string FromWide(UINT codePage, std::wstring_view wide, bool* lossy) {
  if (wide.empty()) return std::string();
  BOOL usedDefault = FALSE;
  BOOL* flag = codePage == CP_UTF8 ? nullptr : &usedDefault;
  int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, flag);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, flag);
  if (lossy) *lossy = usedDefault != FALSE;
  return out;
}
}  // namespace

std::wstring GbkToWide(std::string_view gbk) { return ToWide(kGbk, 0, gbk); }
std::string WideToGbk(std::wstring_view wide) { return FromWide(kGbk, wide, nullptr); }
std::wstring Utf8ToWide(std::string_view utf8) { return ToWide(CP_UTF8, 0, utf8); }
std::string WideToUtf8(std::wstring_view wide) { return FromWide(CP_UTF8, wide, nullptr); }

std::optional<std::string> WideToGbkExact(std::wstring_view wide) {
  bool lossy = false;
  std::string out = FromWide(kGbk, wide, &lossy);
  if (lossy || (out.empty() && !wide.empty())) return std::nullopt;
  return out;
}

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
  std::wstring wide = ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, utf8);
  if (wide.empty() && !utf8.empty()) return std::nullopt;
  bool lossy = false;
  std::string out = FromWide(kGbk, wide, &lossy);
  if (lossy) return std::nullopt;
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  return FromWide(CP_UTF8, ToWide(kGbk, 0, gbk), nullptr);
}

#else

namespace {
// Converts with iconv; returns false on an invalid or unrepresentable character.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out, bool replace) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[4096];
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      if (!replace) { ok = false; break; }
      out += "\xEF\xBF\xBD";
      // Skip one byte of the offending input and go on.
      ++src;
      --srcLeft;
    }
  }
  iconv_close(cd);
  return ok;
}
}  // namespace

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
  std::string out;
  if (!Convert("GBK", "UTF-8", utf8, out, false)) return std::nullopt;
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  Convert("UTF-8", "GBK", gbk, out, true);
  return out;
}

#endif

}  // namespace anz
