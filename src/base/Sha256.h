// SHA-256 (FIPS 180-4): the digest a signed media setup carries for each of
// its package files, and the one the tools print for a setup program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace anz {

using Sha256Digest = std::array<std::uint8_t, 32>;
static_assert(sizeof(Sha256Digest) == 32 && alignof(Sha256Digest) == 1);

class Sha256 {
 public:
  Sha256();
  void Update(const std::uint8_t* data, std::size_t size);
  // The digest of everything given; the object is spent.
  Sha256Digest Finish();

 private:
  void Block(const std::uint8_t* block);
  std::uint32_t state_[8];
  std::uint8_t buffer_[64];
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

Sha256Digest Sha256Of(const std::uint8_t* data, std::size_t size);

}  // namespace anz
