// Fresh names for temporary files and the system temporary folder.
#pragma once

#include <string>

namespace anz {

// A new GUID as 36 upper-case hexadecimal characters in 8-4-4-4-12 groups,
// without braces.
std::string NewGuidName();

// The system temporary folder with a trailing backslash (GBK). On hosts other
// than Windows: $TMPDIR or /tmp, with a trailing slash.
std::string TempFolderPath();

}  // namespace anz
