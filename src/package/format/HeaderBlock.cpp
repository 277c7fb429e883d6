#include "package/format/HeaderBlock.h"

#include <string>

namespace anz {
namespace {

Bytes CopySlice(const Bytes& inflated, const SliceDescriptor& slice, const char* what) {
  CheckSlice(slice, inflated.size(), what, "header block");
  auto first = inflated.begin() + slice.Offset;
  return Bytes(first, first + slice.Size);
}

SliceDescriptor Append(Bytes& block, const Bytes& slice) {
  SliceDescriptor d{static_cast<std::uint32_t>(block.size()), static_cast<std::uint32_t>(slice.size())};
  block.insert(block.end(), slice.begin(), slice.end());
  return d;
}

}  // namespace

void CheckSlice(const SliceDescriptor& slice, std::uint64_t size, const char* what,
                const char* where) {
  if (slice.Offset > size || slice.Size > size - slice.Offset)
    Raise(FormatError(std::string("package: ") + what + " (offset " + std::to_string(slice.Offset) +
                      ", size " + std::to_string(slice.Size) + ") lies outside the " +
                      std::to_string(size) + "-byte " + where));
}

HeaderContent SplitHeaderBlock(const Bytes& inflated, const PackageTrailer& trailer) {
  HeaderContent content;
  content.Config = CopySlice(inflated, trailer.Config, "configuration");
  content.UnpackLibrary = CopySlice(inflated, trailer.UnpackLibrary, "UnpackLibrary image");
  content.CodecLibrary = CopySlice(inflated, trailer.CodecLibrary, "CodecLibrary image");
  content.MusicLibrary = CopySlice(inflated, trailer.MusicLibrary, "MusicLibrary image");
  content.Uninstaller = CopySlice(inflated, trailer.Uninstaller, "uninstaller image");

  std::uint64_t tableSize = trailer.ChunkCount > 0 ? std::uint64_t(trailer.ChunkCount) * ChunkEntry::kSize : 0;
  if (trailer.ChunkTableOffset > inflated.size() || tableSize > inflated.size() - trailer.ChunkTableOffset)
    Raise(FormatError("package: chunk table (offset " + std::to_string(trailer.ChunkTableOffset) + ", " +
                      std::to_string(trailer.ChunkCount) + " entries) lies outside the " +
                      std::to_string(inflated.size()) + "-byte header block"));
  ByteReader table(inflated.data(), inflated.size(), "package: header block");
  table.Seek(trailer.ChunkTableOffset);
  content.Chunks = LoadChunkTable(table, trailer.ChunkCount);
  return content;
}

Bytes JoinHeaderBlock(const HeaderContent& content, PackageTrailer& trailer) {
  ByteWriter table;
  SaveChunkTable(table, content.Chunks);
  Bytes block;
  SliceDescriptor chunkTable = Append(block, table.Bytes());
  trailer.ChunkCount = static_cast<std::int32_t>(content.Chunks.size());
  trailer.ChunkTableOffset = chunkTable.Offset;
  trailer.ChunkTableSize = chunkTable.Size;
  trailer.Config = Append(block, content.Config);
  trailer.UnpackLibrary = Append(block, content.UnpackLibrary);
  trailer.CodecLibrary = Append(block, content.CodecLibrary);
  trailer.MusicLibrary = Append(block, content.MusicLibrary);
  trailer.Uninstaller = Append(block, content.Uninstaller);
  return block;
}

}  // namespace anz
