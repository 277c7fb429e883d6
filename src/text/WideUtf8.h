// UTF-8 and UTF-16 at the Win32 boundary: the command line and the paths a
// deployment tool passes (they may hold characters outside GBK).
#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>

namespace anz {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace anz
#endif
