// The comma-separated list text used by list-valued settings, the component
// selection and the stored language table: items optionally in double quotes
// (two double quotes inside standing for one); an unquoted item ends at a
// comma or at a blank.
#pragma once

#include <string>
#include <string_view>

#include "text/GbkText.h"

namespace anz {

// The text ends at its first NUL byte, if any.
TextList ReadCommaList(std::string_view text);

// Items holding a blank or control character, a double quote or a comma are
// quoted; a list of one empty item is written as two double quotes.
std::string WriteCommaList(const TextList& items);

}  // namespace anz
