// SHA-256 of a file, for the installer manifest a package manager checks
// the downloaded setup against and for the files of a signed media folder
// (the digest itself is base/Sha256).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/Sha256.h"

namespace anz::tools {

// As 64 upper-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);
// Read block by block, never whole.
std::string Sha256OfFile(const std::filesystem::path& file);
Sha256Digest Sha256DigestOfFile(const std::filesystem::path& file);

}  // namespace anz::tools
