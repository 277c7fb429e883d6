// The package trailer: the last 96 bytes of every container. A 12-byte head
// (marker, reserved, compression mode) and seven 12-byte descriptors
// {first dword, offset, size}; the first dword is the chunk count in the
// chunk-table descriptor and reserved in the others.
#pragma once

#include <array>
#include <cstdint>

namespace anz {

enum class CompressMode : std::uint8_t { Stored = 0, Zlib = 1, Unpack = 2 };

struct SliceDescriptor {
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
};

struct PackageTrailer {
  static constexpr std::size_t kSize = 96;
  static constexpr std::uint32_t kMarker = 6;

  std::uint32_t PackageMarker = 0;
  std::uint8_t CompressMode = 0;
  std::int32_t ChunkCount = 0;
  std::uint32_t ChunkTableOffset = 0;
  std::uint32_t ChunkTableSize = 0;
  SliceDescriptor Config;
  SliceDescriptor UnpackLibrary;
  SliceDescriptor CodecLibrary;
  SliceDescriptor MusicLibrary;
  SliceDescriptor HeaderBlock;  // in the container, compressed
  SliceDescriptor Uninstaller;
  // The bytes as read, reserved fields included.
  std::array<std::uint8_t, kSize> Raw{};

  static PackageTrailer Load(const std::uint8_t* bytes);  // exactly kSize bytes
  // Writes the fields over `Raw` (whose reserved bytes are kept).
  std::array<std::uint8_t, kSize> Save() const;
};

}  // namespace anz
