/*
 * Turns the media digests into their resource bytes and back, and looks one up by volume number.
 * Load accepts only a size that matches the count exactly, so what Save writes for a set of
 * volumes is what Load takes.
 */
#include "package/format/MediaDigests.h"

#include "base/ByteIo.h"

namespace anz {
namespace {

constexpr std::size_t kDigestSize = sizeof(Sha256Digest);

}  // namespace

MediaDigests MediaDigests::Load(const std::uint8_t* data, std::size_t size) {
  const std::uint64_t count =
      size >= 4 ? std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
                      std::uint32_t(data[3]) << 24
                : 0;
  // The count is 64 bits wide, so count + 1 cannot wrap to 0. Two volumes need 4 + 3 * 32 = 100
  // bytes.
  if (size < 4 || size - 4 != (count + 1) * kDigestSize) FormatFailure("package: the media digests are damaged");
  // The digests are arrays of bytes: they are read in place.
  const auto* digest = reinterpret_cast<const Sha256Digest*>(data + 4);
  MediaDigests digests;
  digests.SetupDat = digest[0];
  digests.Volumes.assign(digest + 1, digest + 1 + count);
  return digests;
}

std::vector<std::uint8_t> MediaDigests::Save() const {
  ByteWriter writer;
  writer.Write(static_cast<std::uint32_t>(Volumes.size()));
  writer.WriteBytes(SetupDat.data(), kDigestSize);
  for (const Sha256Digest& volume : Volumes) writer.WriteBytes(volume.data(), kDigestSize);
  return std::move(writer.Bytes());
}

const Sha256Digest* MediaDigests::OfVolume(std::uint32_t volume) const {
  // For volume 0 the subtraction wraps to the largest size_t, which fails the test below.
  const std::size_t at = volume - std::size_t(1);  // volume 0 has none
  return at < Volumes.size() ? &Volumes[at] : nullptr;
}

}  // namespace anz
