// SHA-256 of a file, for the installer manifest a package manager checks
// the downloaded setup against (the digest itself is base/Sha256).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace anz::tools {

// As 64 upper-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);
// Read block by block, never whole.
std::string Sha256OfFile(const std::filesystem::path& file);

}  // namespace anz::tools
