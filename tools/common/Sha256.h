// SHA-256 of a file, for the installer manifest a package manager checks
// the downloaded setup against.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace anz::tools {

class Sha256 {
 public:
  Sha256();
  void Update(const std::uint8_t* data, std::size_t size);
  // The digest as 64 upper-case hexadecimal digits; the object is spent.
  std::string HexDigest();

 private:
  void Block(const std::uint8_t* block);
  std::uint32_t state_[8];
  std::uint8_t buffer_[64];
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

std::string Sha256Hex(std::string_view bytes);
// Read block by block, never whole.
std::string Sha256OfFile(const std::filesystem::path& file);

}  // namespace anz::tools
