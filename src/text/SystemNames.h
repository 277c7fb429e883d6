// Fresh names for temporary files and the system temporary folder.
#pragma once

#include <string>

namespace anz {

// A new GUID as 36 upper-case hexadecimal characters in 8-4-4-4-12 groups,
// without braces.
std::string NewGuidName();

// The system temporary folder with a trailing backslash (GBK; see
// SystemPathToGbk), empty when Windows gives none or it has no GBK form. On
// hosts other than Windows: $TMPDIR or /tmp, with a trailing slash.
std::string TempFolderPath();

#ifdef _WIN32
// A path from the system (the temporary folder, the program's own path) as
// GBK: as it is when every character has a GBK form, otherwise its short
// (8.3) form, which is plain ASCII; empty when neither exists (the user's
// name outside GBK on a volume without short names). Never the "J?rg" that
// a plain conversion makes, which names no folder.
std::string SystemPathToGbk(const std::wstring& path);
#endif

}  // namespace anz
