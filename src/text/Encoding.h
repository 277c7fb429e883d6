// Conversions between GBK (code page 936, the text inside the system) and
// UTF-8 (the tools' terminals and manifests) or UTF-16 (the Win32 W calls).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace anz {

// Empty optional when the text holds a character GBK cannot represent (or is
// not valid UTF-8).
std::optional<std::string> Utf8ToGbk(std::string_view utf8);

// Invalid GBK bytes become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

#ifdef _WIN32
std::wstring GbkToWide(std::string_view gbk);
std::string WideToGbk(std::wstring_view wide);
// Empty optional when a character has no GBK form (WideToGbk would turn it
// into "?").
std::optional<std::string> WideToGbkExact(std::wstring_view wide);
#endif

}  // namespace anz
