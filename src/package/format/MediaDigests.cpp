#include "package/format/MediaDigests.h"

#include <algorithm>

#include "base/ByteIo.h"

namespace anz {
namespace {

constexpr std::size_t kDigestSize = sizeof(Sha256Digest);

}  // namespace

MediaDigests MediaDigests::Load(const std::uint8_t* data, std::size_t size) {
  ByteReader reader(data, size, "package: the media digests");
  const auto count = reader.Read<std::uint32_t>();
  if (reader.Remaining() != (std::uint64_t(count) + 1) * kDigestSize)
    FormatFailure("package: the media digests hold " + std::to_string(size) + " bytes, not those of " +
                  std::to_string(count) + " volumes");
  MediaDigests digests;
  reader.ReadBytes(digests.SetupDat.data(), kDigestSize);
  digests.Volumes.resize(count);
  for (Sha256Digest& volume : digests.Volumes) reader.ReadBytes(volume.data(), kDigestSize);
  return digests;
}

std::vector<std::uint8_t> MediaDigests::Save() const {
  ByteWriter writer;
  writer.Write(static_cast<std::uint32_t>(Volumes.size()));
  writer.WriteBytes(SetupDat.data(), kDigestSize);
  for (const Sha256Digest& volume : Volumes) writer.WriteBytes(volume.data(), kDigestSize);
  return std::move(writer.Bytes());
}

Sha256Digest Sha256OfSource(const ByteSource& source) {
  Sha256 hash;
  std::vector<std::uint8_t> piece(std::size_t(1) << 16);
  for (std::uint64_t at = 0; at < source.Size();) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), source.Size() - at));
    source.ReadAt(at, piece.data(), n);
    hash.Update(piece.data(), n);
    at += n;
  }
  return hash.Finish();
}

void CheckDigest(const ByteSource& source, const Sha256Digest* expected, const std::string& what) {
  if (!expected) FormatFailure("package: the setup program carries no digest for " + what);
  if (Sha256OfSource(source) != *expected)
    FormatFailure("package: " + what + " is damaged (it is not the file the setup program was built with)");
}

}  // namespace anz
