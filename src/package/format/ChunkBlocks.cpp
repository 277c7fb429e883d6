#include "package/format/ChunkBlocks.h"

#include <string>

#include "base/Inflate.h"

namespace anz {
namespace {

[[noreturn]] void ThrowTruncated(std::uint64_t at) {
  Raise(FormatError("package: block at offset " + std::to_string(at) + " is truncated"));
}

}  // namespace

void ForEachBlock(const ByteSource& source, std::uint32_t offset, std::uint32_t length,
                  const std::function<void(Bytes& block)>& onBlock) {
  Bytes buffer;
  ForEachBlock(source, offset, length, buffer, onBlock);
}

void ForEachBlock(const ByteSource& source, std::uint32_t offset, std::uint32_t length, Bytes& buffer,
                  const std::function<void(Bytes& block)>& onBlock) {
  ForEachBlockFrom(source, offset, length, offset, buffer, onBlock);
}

void ForEachBlockFrom(const ByteSource& source, std::uint32_t offset, std::uint32_t length, std::uint64_t from,
                      Bytes& buffer, const std::function<void(Bytes& block)>& onBlock) {
  if (!source.Contains(offset, length))
    Raise(FormatError("package: chunk (offset " + std::to_string(offset) + ", length " +
                      std::to_string(length) + ") lies outside the " + std::to_string(source.Size()) +
                      "-byte container"));
  const std::uint64_t end = std::uint64_t(offset) + length;
  std::uint64_t at = from;
  while (at < end) {
    if (!source.Contains(at, 4)) ThrowTruncated(at);
    std::uint8_t prefix[4];
    source.ReadAt(at, prefix, 4);
    std::uint32_t blockSize = std::uint32_t(prefix[0]) | std::uint32_t(prefix[1]) << 8 |
                              std::uint32_t(prefix[2]) << 16 | std::uint32_t(prefix[3]) << 24;
    if (!source.Contains(at + 4, blockSize)) ThrowTruncated(at);
    buffer.resize(blockSize);  // clears only what it adds to the size
    source.ReadAt(at + 4, buffer.data(), blockSize);
    onBlock(buffer);
    at += 4 + std::uint64_t(blockSize);
  }
}

Bytes DecodeChunkBlock(std::uint8_t mode, Bytes&& block, const UnpackBlock& unpack) {
  switch (static_cast<CompressMode>(mode)) {
    case CompressMode::Stored:
      return std::move(block);
    case CompressMode::Zlib:
      return InflateBuffer(block.data(), block.size(), kMaxDecodedBlock);
    case CompressMode::Unpack:
      if (!unpack) Raise(FormatError("package: compression mode 2 needs the UnpackLibrary"));
      return unpack(block.data(), block.size());
  }
  Raise(FormatError("package: unknown compression mode " + std::to_string(mode)));
}

void DecodeChunk(const ByteSource& source, std::uint32_t offset, std::uint32_t length,
                 std::uint8_t mode, const UnpackBlock& unpack,
                 const std::function<void(const Bytes& decoded)>& onDecoded) {
  ForEachBlock(source, offset, length, [&](Bytes& block) {
    onDecoded(DecodeChunkBlock(mode, std::move(block), unpack));
  });
}

void AppendFramedBlock(Bytes& out, const Bytes& block) {
  std::uint32_t size = static_cast<std::uint32_t>(block.size());
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
  out.insert(out.end(), block.begin(), block.end());
}

}  // namespace anz
