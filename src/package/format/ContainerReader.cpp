#include "package/format/ContainerReader.h"

#include <string>

#include "base/Inflate.h"

namespace anz {

PackageTrailer ReadTrailer(const ByteSource& container) {
  if (container.Size() < PackageTrailer::kSize)
    Raise(FormatError("package: the " + std::to_string(container.Size()) +
                      "-byte container is too small for its 96-byte trailer"));
  std::uint8_t raw[PackageTrailer::kSize];
  container.ReadAt(container.Size() - PackageTrailer::kSize, raw, PackageTrailer::kSize);
  return PackageTrailer::Load(raw);
}

Bytes InflateHeaderBlock(const ByteSource& container, const PackageTrailer& trailer) {
  CheckSlice(trailer.HeaderBlock, container.Size(), "header block", "container");
  Bytes compressed = container.ReadBytes(trailer.HeaderBlock.Offset, trailer.HeaderBlock.Size);
  Bytes header;
  if (const char* error = InflateInto(compressed.data(), compressed.size(), kMaxInflatedHeaderBlock, header))
    Raise(InflateError(std::string("package: header block: ") + error));
  return header;
}

ContainerContent ReadContainer(const ByteSource& container) {
  ContainerContent content;
  content.Trailer = ReadTrailer(container);
  content.HasPackage = content.Trailer.PackageMarker != 0;
  if (content.HasPackage)
    content.Header = SplitHeaderBlock(InflateHeaderBlock(container, content.Trailer), content.Trailer);
  return content;
}

void DecodeFileChunks(const std::vector<ChunkEntry>& chunks, std::uint32_t index,
                      std::uint8_t mode, const ChunkSourceOf& sourceOf,
                      const UnpackBlock& unpack,
                      const std::function<void(const Bytes& decoded)>& onDecoded) {
  for (const ChunkEntry& entry : chunks) {
    if (entry.FileIndex != index) continue;
    DecodeChunk(sourceOf(entry), entry.Offset, entry.Length, mode, unpack, onDecoded);
  }
}

}  // namespace anz
