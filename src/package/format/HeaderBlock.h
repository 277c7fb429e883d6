// The header block: one zlib stream holding the chunk table, the
// configuration stream, the three helper library images and the uninstall
// program. The trailer locates each slice inside the inflated bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "package/format/ChunkEntry.h"
#include "package/format/PackageTrailer.h"

namespace anz {

using Bytes = std::vector<std::uint8_t>;

struct HeaderContent {
  std::vector<ChunkEntry> Chunks;
  Bytes Config;
  Bytes UnpackLibrary;
  Bytes CodecLibrary;
  Bytes MusicLibrary;
  Bytes Uninstaller;  // empty when the package carries no uninstall program
};

// The largest inflated header block accepted: more than any real package
// needs, little enough that a damaged stream cannot exhaust memory.
inline constexpr std::size_t kMaxInflatedHeaderBlock = std::size_t(256) << 20;

// Copies every slice out of the inflated block. Each descriptor is checked
// against the inflated length; one outside throws FormatError naming it.
HeaderContent SplitHeaderBlock(const Bytes& inflated, const PackageTrailer& trailer);

// Lays the slices out one after another (chunk table, configuration,
// UnpackLibrary, CodecLibrary, MusicLibrary, uninstaller), fills the slice
// descriptors and ChunkCount of `trailer`, and returns the inflated block.
Bytes JoinHeaderBlock(const HeaderContent& content, PackageTrailer& trailer);

// Checks that `slice` lies inside `size` bytes; `what` and `where` name the
// slice and its container in the error ("package: configuration (offset 1,
// size 9) lies outside the 4-byte header block").
void CheckSlice(const SliceDescriptor& slice, std::uint64_t size, const char* what,
                const char* where);

}  // namespace anz
