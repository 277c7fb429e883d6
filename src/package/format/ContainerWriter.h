// Writing a package in its three forms. The writer takes every file's blocks
// already encoded in the package's compression mode, so the codecs stay
// apart; it frames the blocks into chunks, builds the chunk table and the
// header block, and ends each container with its trailer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "package/format/ChunkEntry.h"
#include "package/format/PackageTrailer.h"

namespace anz {

using Bytes = std::vector<std::uint8_t>;

struct FileBlocks {
  std::uint32_t Index = 0;    // the file item's Index
  std::vector<Bytes> Blocks;  // encoded; no blocks gives one chunk of length 0
};

struct PackageContent {
  CompressMode Mode = CompressMode::Zlib;
  Bytes Config;
  Bytes UnpackLibrary;
  Bytes CodecLibrary;
  Bytes MusicLibrary;
  Bytes Uninstaller;              // may be empty
  std::vector<FileBlocks> Files;  // a file item absent here has no chunk
};

// The gap a builder leaves between the setup program and the first chunk.
inline constexpr std::size_t kStubGap = 16;

// The setup program `stub`, 16 zero bytes, every chunk, the header block and
// the trailer. Chunk offsets count from the start of the whole file.
// Throws std::length_error when an offset would not fit 32 bits.
Bytes WriteSelfContained(const Bytes& stub, const PackageContent& content);

// The bytes of a "MEDIA" resource: chunks, header block, trailer; offsets
// count from the start of the resource data.
Bytes WriteResourceContainer(const PackageContent& content);

// The media form. Chunks go to volume files of at most `volumeSize` bytes;
// a file may span volumes (one chunk per volume it touches) but a block is
// never split. Each volume is handed to `writeVolume` as soon as it is full
// (volume numbers from 1). Returns the bytes of "_Setup.dat": the header
// block and the trailer. Throws std::length_error when a framed block is
// larger than a volume.
using VolumeSink = std::function<void(std::uint32_t volume, const Bytes& bytes)>;
Bytes WriteMedia(const PackageContent& content, std::uint64_t volumeSize,
                 const VolumeSink& writeVolume);

struct MediaPackage {
  Bytes SetupDat;
  std::vector<Bytes> Volumes;  // Volumes[0] is volume 1
};
MediaPackage WriteMedia(const PackageContent& content, std::uint64_t volumeSize);

}  // namespace anz
