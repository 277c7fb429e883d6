// Writing a package in its three forms. The writer takes every file's blocks
// already encoded in the package's compression mode, so the codecs stay
// apart; it frames the blocks into chunks, builds the chunk table and the
// header block, and ends each container with its trailer. The chunk writers
// below take the blocks one at a time, so that a builder never holds a whole
// package; the functions taking a PackageContent are built on them.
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

// Receives the framed blocks of the chunks, in order.
using ByteSink = std::function<void(const std::uint8_t* data, std::size_t size)>;

// Chunks as they are made: BeginFile, then AddBlock for each of the file's
// blocks (none gives one chunk of length 0), then the next file; Finish gives
// the chunk table. Throws std::length_error when an offset would not fit 32
// bits (or, for media, when a framed block is larger than a volume).
class ChunkSink {
 public:
  virtual ~ChunkSink() = default;
  virtual void BeginFile(std::uint32_t index) = 0;
  virtual void AddBlock(const Bytes& block) = 0;
  virtual std::vector<ChunkEntry> Finish() = 0;
};

// All chunks in one container; `base` is the offset of the first byte the
// sink receives (the setup program and gap before it, or 0).
class ContainerChunkWriter : public ChunkSink {
 public:
  ContainerChunkWriter(std::uint64_t base, ByteSink sink) : position_(base), sink_(std::move(sink)) {}
  void BeginFile(std::uint32_t index) override;
  void AddBlock(const Bytes& block) override;
  std::vector<ChunkEntry> Finish() override { return std::move(chunks_); }
  // The offset of the next byte: where the header block will start.
  std::uint64_t Position() const { return position_; }

 private:
  std::uint64_t position_;
  ByteSink sink_;
  std::vector<ChunkEntry> chunks_;
};

// The media form's chunks: volume files of at most `volumeSize` bytes, each
// handed to `writeVolume` as soon as it is full (numbers from 1; the last one
// by Finish). A file may span volumes (one chunk per volume it touches), a
// block is never split.
using VolumeSink = std::function<void(std::uint32_t volume, const Bytes& bytes)>;
class MediaChunkWriter : public ChunkSink {
 public:
  MediaChunkWriter(std::uint64_t volumeSize, VolumeSink writeVolume)
      : limit_(volumeSize), sink_(std::move(writeVolume)) {}
  void BeginFile(std::uint32_t index) override;
  void AddBlock(const Bytes& block) override;
  std::vector<ChunkEntry> Finish() override;

 private:
  void NextVolume();

  std::uint64_t limit_;
  VolumeSink sink_;
  std::uint32_t volume_ = 1;
  Bytes bytes_;
  std::vector<ChunkEntry> chunks_;
  std::uint32_t file_ = 0;
  bool chunkOpen_ = false;
};

// How a container ends. A package behind a program ends on a multiple of 8
// bytes (zero bytes before the header block), so that a signing tool, which
// pads the program to 8 bytes before its certificate table, adds nothing.
enum class EndAlignment { None, Eight };

// The header block (configuration, helper libraries, uninstaller, `chunks`)
// and the trailer, for a container whose bytes so far end at `position`.
// content.Files is not read.
Bytes WriteHeaderAndTrailer(const PackageContent& content, std::vector<ChunkEntry> chunks,
                            std::uint64_t position, EndAlignment alignment = EndAlignment::None);

// The gap a builder leaves between the setup program and the first chunk.
inline constexpr std::size_t kStubGap = 16;

// The setup program `stub`, 16 zero bytes, every chunk, the header block and
// the trailer, ending on a multiple of 8 bytes. Chunk offsets count from the
// start of the whole file.
// Throws std::length_error when an offset would not fit 32 bits.
Bytes WriteSelfContained(const Bytes& stub, const PackageContent& content);

// The bytes of a "MEDIA" resource: chunks, header block, trailer; offsets
// count from the start of the resource data.
Bytes WriteResourceContainer(const PackageContent& content);

// The media form (MediaChunkWriter). Returns the bytes of "_Setup.dat": the
// header block and the trailer.
Bytes WriteMedia(const PackageContent& content, std::uint64_t volumeSize,
                 const VolumeSink& writeVolume);

struct MediaPackage {
  Bytes SetupDat;
  std::vector<Bytes> Volumes;  // Volumes[0] is volume 1
};
MediaPackage WriteMedia(const PackageContent& content, std::uint64_t volumeSize);

}  // namespace anz
