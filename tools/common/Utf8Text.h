// UTF-8 text as the tools print it: decoded code point by code point, and
// made safe for a terminal. Text from a package is the packager's, and a
// product name with an escape sequence must not retitle or clear the
// terminal of whoever inspects it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace anz::tools {

// Calls `each` with every code point of `utf8`; a byte that begins no valid
// sequence (or an overlong one, or a surrogate) gives U+FFFD.
void ForEachCodePoint(std::string_view utf8, const std::function<void(char32_t)>& each);

void AppendUtf8(std::string& out, char32_t c);

// C0 and C1 control characters and DEL: what steers a terminal.
inline bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The text with every control character but tab replaced by "?" and every
// invalid byte by U+FFFD.
std::string Printable(std::string_view utf8);

}  // namespace anz::tools
