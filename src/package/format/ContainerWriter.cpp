#include "package/format/ContainerWriter.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "package/format/ChunkBlocks.h"
#include "package/format/HeaderBlock.h"
#include "base/Inflate.h"

namespace anz {
namespace {

constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

std::uint32_t ToOffset(std::uint64_t value) {
  if (value > kMaxOffset) throw std::length_error("package: the container would pass 4 GiB");
  return static_cast<std::uint32_t>(value);
}

std::uint64_t FramedSize(const Bytes& block) { return 4 + std::uint64_t(block.size()); }

// Appends every file's chunk to `out`, counting offsets from `base`.
std::vector<ChunkEntry> AppendChunks(Bytes& out, std::uint64_t base, const PackageContent& content) {
  std::vector<ChunkEntry> chunks;
  for (const FileBlocks& file : content.Files) {
    ChunkEntry entry;
    entry.FileIndex = file.Index;
    entry.Volume = 1;
    entry.Offset = ToOffset(base + out.size());
    for (const Bytes& block : file.Blocks) AppendFramedBlock(out, block);
    entry.Length = ToOffset(base + out.size() - entry.Offset);
    chunks.push_back(entry);
  }
  return chunks;
}

HeaderContent HeaderOf(const PackageContent& content, std::vector<ChunkEntry> chunks) {
  HeaderContent header;
  header.Chunks = std::move(chunks);
  header.Config = content.Config;
  header.UnpackLibrary = content.UnpackLibrary;
  header.CodecLibrary = content.CodecLibrary;
  header.MusicLibrary = content.MusicLibrary;
  header.Uninstaller = content.Uninstaller;
  return header;
}

// Appends the deflated header block and the trailer that locates it.
void AppendHeaderAndTrailer(Bytes& out, const HeaderContent& header, CompressMode mode) {
  PackageTrailer trailer;
  trailer.PackageMarker = PackageTrailer::kMarker;
  trailer.CompressMode = static_cast<std::uint8_t>(mode);
  Bytes inflated = JoinHeaderBlock(header, trailer);
  Bytes compressed = DeflateBuffer(inflated.data(), inflated.size());
  trailer.HeaderBlock = {ToOffset(out.size()), ToOffset(compressed.size())};
  out.insert(out.end(), compressed.begin(), compressed.end());
  auto raw = trailer.Save();
  out.insert(out.end(), raw.begin(), raw.end());
  ToOffset(out.size());
}

// Fills volumes one after another, starting a new one when the next block
// would not fit.
class VolumePacker {
 public:
  VolumePacker(std::uint64_t volumeSize, const VolumeSink& sink) : limit_(volumeSize), sink_(sink) {}

  void AddFile(const FileBlocks& file) {
    if (file.Blocks.empty()) {
      chunks_.push_back({file.Index, volume_, 0, ToOffset(bytes_.size()), 0});
      return;
    }
    bool chunkOpen = false;
    for (const Bytes& block : file.Blocks) {
      std::uint64_t framed = FramedSize(block);
      if (framed > limit_)
        throw std::length_error("package: a block of " + std::to_string(framed) +
                                " bytes does not fit a volume of " + std::to_string(limit_) + " bytes");
      if (bytes_.size() + framed > limit_) {
        NextVolume();
        chunkOpen = false;
      }
      if (!chunkOpen) {
        chunks_.push_back({file.Index, volume_, 0, ToOffset(bytes_.size()), 0});
        chunkOpen = true;
      }
      AppendFramedBlock(bytes_, block);
      chunks_.back().Length = ToOffset(chunks_.back().Length + framed);
    }
  }

  // Hands over the last volume when a chunk lies in it.
  std::vector<ChunkEntry> Finish() {
    if (!chunks_.empty() && chunks_.back().Volume == volume_) sink_(volume_, bytes_);
    return std::move(chunks_);
  }

 private:
  void NextVolume() {
    sink_(volume_, bytes_);
    bytes_.clear();
    ++volume_;
  }

  std::uint64_t limit_;
  const VolumeSink& sink_;
  std::uint32_t volume_ = 1;
  Bytes bytes_;
  std::vector<ChunkEntry> chunks_;
};

}  // namespace

Bytes WriteSelfContained(const Bytes& stub, const PackageContent& content) {
  Bytes out = stub;
  out.resize(stub.size() + kStubGap, 0);
  Bytes data;
  std::vector<ChunkEntry> chunks = AppendChunks(data, out.size(), content);
  out.insert(out.end(), data.begin(), data.end());
  AppendHeaderAndTrailer(out, HeaderOf(content, std::move(chunks)), content.Mode);
  return out;
}

Bytes WriteResourceContainer(const PackageContent& content) {
  Bytes out;
  std::vector<ChunkEntry> chunks = AppendChunks(out, 0, content);
  AppendHeaderAndTrailer(out, HeaderOf(content, std::move(chunks)), content.Mode);
  return out;
}

Bytes WriteMedia(const PackageContent& content, std::uint64_t volumeSize,
                 const VolumeSink& writeVolume) {
  VolumePacker packer(volumeSize, writeVolume);
  for (const FileBlocks& file : content.Files) packer.AddFile(file);
  Bytes setupDat;
  AppendHeaderAndTrailer(setupDat, HeaderOf(content, packer.Finish()), content.Mode);
  return setupDat;
}

MediaPackage WriteMedia(const PackageContent& content, std::uint64_t volumeSize) {
  MediaPackage media;
  media.SetupDat = WriteMedia(content, volumeSize, [&](std::uint32_t volume, const Bytes& bytes) {
    media.Volumes.resize(volume);
    media.Volumes[volume - 1] = bytes;
  });
  return media;
}

}  // namespace anz
