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
  if (value > kMaxOffset) Raise(std::length_error("package: the container would pass 4 GiB"));
  return static_cast<std::uint32_t>(value);
}

std::uint64_t FramedSize(const Bytes& block) { return 4 + std::uint64_t(block.size()); }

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

void AppendAll(const PackageContent& content, ChunkSink& chunks) {
  for (const FileBlocks& file : content.Files) {
    chunks.BeginFile(file.Index);
    for (const Bytes& block : file.Blocks) chunks.AddBlock(block);
  }
}

ByteSink AppendTo(Bytes& out) {
  return [&out](const std::uint8_t* data, std::size_t size) { out.insert(out.end(), data, data + size); };
}

}  // namespace

void ContainerChunkWriter::BeginFile(std::uint32_t index) {
  ChunkEntry entry;
  entry.FileIndex = index;
  entry.Volume = 1;
  entry.Offset = ToOffset(position_);
  chunks_.push_back(entry);
}

void ContainerChunkWriter::AddBlock(const Bytes& block) {
  std::uint8_t prefix[4];
  const std::uint32_t size = static_cast<std::uint32_t>(block.size());
  for (int i = 0; i < 4; ++i) prefix[i] = static_cast<std::uint8_t>(size >> (8 * i));
  ChunkEntry& entry = chunks_.back();
  entry.Length = ToOffset(position_ + FramedSize(block) - entry.Offset);
  ToOffset(position_ + FramedSize(block));
  sink_(prefix, 4);
  if (!block.empty()) sink_(block.data(), block.size());
  position_ += FramedSize(block);
}

void MediaChunkWriter::BeginFile(std::uint32_t index) {
  file_ = index;
  chunks_.push_back({index, volume_, 0, ToOffset(bytes_.size()), 0});
  chunkOpen_ = true;
}

void MediaChunkWriter::AddBlock(const Bytes& block) {
  std::uint64_t framed = FramedSize(block);
  if (framed > limit_)
    Raise(std::length_error("package: a block of " + std::to_string(framed) +
                            " bytes does not fit a volume of " + std::to_string(limit_) + " bytes"));
  if (bytes_.size() + framed > limit_) {
    // The file's chunk begun in a volume without any of its blocks moves on.
    if (chunkOpen_ && chunks_.back().Length == 0) chunks_.pop_back();
    NextVolume();
    chunkOpen_ = false;
  }
  if (!chunkOpen_) {
    chunks_.push_back({file_, volume_, 0, ToOffset(bytes_.size()), 0});
    chunkOpen_ = true;
  }
  AppendFramedBlock(bytes_, block);
  chunks_.back().Length = ToOffset(chunks_.back().Length + framed);
}

std::vector<ChunkEntry> MediaChunkWriter::Finish() {
  if (!chunks_.empty() && chunks_.back().Volume == volume_) sink_(volume_, bytes_);
  return std::move(chunks_);
}

void MediaChunkWriter::NextVolume() {
  sink_(volume_, bytes_);
  bytes_.clear();
  ++volume_;
}

Bytes WriteHeaderAndTrailer(const PackageContent& content, std::vector<ChunkEntry> chunks,
                            std::uint64_t position, EndAlignment alignment) {
  PackageTrailer trailer;
  trailer.PackageMarker = PackageTrailer::kMarker;
  trailer.CompressMode = static_cast<std::uint8_t>(content.Mode);
  Bytes inflated = JoinHeaderBlock(HeaderOf(content, std::move(chunks)), trailer);
  Bytes compressed = DeflateBuffer(inflated.data(), inflated.size());
  // Zero bytes before the header block end the container on an 8-byte
  // boundary, so that a signing tool appends its table with no padding.
  const std::uint64_t unaligned = position + compressed.size() + PackageTrailer::kSize;
  Bytes out(alignment == EndAlignment::Eight ? (8 - unaligned % 8) % 8 : 0, 0);
  trailer.HeaderBlock = {ToOffset(position + out.size()), ToOffset(compressed.size())};
  out.insert(out.end(), compressed.begin(), compressed.end());
  auto raw = trailer.Save();
  out.insert(out.end(), raw.begin(), raw.end());
  ToOffset(position + out.size());
  return out;
}

Bytes WriteSelfContained(const Bytes& stub, const PackageContent& content) {
  Bytes out = stub;
  out.resize(stub.size() + kStubGap, 0);
  // Offsets count from the start of the whole file.
  ContainerChunkWriter chunks(out.size(), AppendTo(out));
  AppendAll(content, chunks);
  const std::uint64_t position = chunks.Position();
  Bytes tail = WriteHeaderAndTrailer(content, chunks.Finish(), position, EndAlignment::Eight);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Bytes WriteResourceContainer(const PackageContent& content) {
  Bytes out;
  ContainerChunkWriter chunks(0, AppendTo(out));
  AppendAll(content, chunks);
  const std::uint64_t position = chunks.Position();
  Bytes tail = WriteHeaderAndTrailer(content, chunks.Finish(), position);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Bytes WriteMedia(const PackageContent& content, std::uint64_t volumeSize,
                 const VolumeSink& writeVolume) {
  MediaChunkWriter chunks(volumeSize, writeVolume);
  AppendAll(content, chunks);
  return WriteHeaderAndTrailer(content, chunks.Finish(), 0);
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
