// The built-in Simplified Chinese text of every TextId that has one; the
// forms use them as their designed captions.
#pragma once

#include <string_view>

namespace anz {

// The built-in text for `id`; empty for an identifier without one (such as
// "063", "065" and "067", which only a language pack defines).
std::string_view BuiltInText(std::string_view id);

}  // namespace anz
