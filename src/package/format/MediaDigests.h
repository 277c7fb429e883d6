// The digests a signed media setup carries for the files beside it, so that
// its signature covers them too: the builder stores them in the setup
// program as the resource "MEDIASHA256" of the string type "RCDATA" before
// signing it. The layout (little-endian):
//   4 bytes   volume count n
//   32 bytes  SHA-256 of "_Setup.dat"
//   32 bytes  SHA-256 of Data\_0001.dat, ..., of volume n, in order
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Sha256.h"

namespace anz {

// The resource name, UTF-16 as Windows and the resource writer take it.
inline constexpr char16_t kMediaDigestsResource[] = u"MEDIASHA256";

struct MediaDigests {
  Sha256Digest SetupDat{};
  std::vector<Sha256Digest> Volumes;  // volume n at n - 1

  // Throws FormatError unless the bytes hold exactly the layout above.
  static MediaDigests Load(const std::uint8_t* data, std::size_t size);
  std::vector<std::uint8_t> Save() const;
  // The digest of volume n; nullptr when there is none.
  const Sha256Digest* OfVolume(std::uint32_t volume) const;
};

}  // namespace anz
