// The blocks of a data chunk. A chunk is a run of blocks, each a 4-byte
// BlockSize followed by that many bytes, each decoded on its own by the
// package's compression mode.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/ByteSource.h"
#include "package/format/PackageTrailer.h"

namespace anz {

using Bytes = std::vector<std::uint8_t>;

// Decodes one mode-2 block (the UnpackLibrary's format) into its bytes.
using UnpackBlock = std::function<Bytes(const std::uint8_t* data, std::size_t length)>;

// A decoded block may not grow past this many bytes.
inline constexpr std::size_t kMaxDecodedBlock = std::size_t(1) << 30;

// Calls `onBlock` with the raw bytes of every block that starts inside
// [offset, offset + length) of `source`, in order. The chunk must lie inside
// the source; a block starting inside it is read whole even when it runs past
// its end. A BlockSize reaching past the end of the source throws FormatError
// ("package: block at offset 40 is truncated"), so no file comes out short.
void ForEachBlock(const ByteSource& source, std::uint32_t offset, std::uint32_t length,
                  const std::function<void(Bytes& block)>& onBlock);
// The same, reading each block into `buffer`, which keeps its memory from one
// block and one call to the next: an install that passes one buffer for every
// chunk has it allocated, and its pages mapped, once rather than per block.
void ForEachBlock(const ByteSource& source, std::uint32_t offset, std::uint32_t length, Bytes& buffer,
                  const std::function<void(Bytes& block)>& onBlock);
// The same from `from`, the start of a block inside the chunk: the blocks
// before it were taken care of elsewhere. The chunk is checked whole, as above.
void ForEachBlockFrom(const ByteSource& source, std::uint32_t offset, std::uint32_t length, std::uint64_t from,
                      Bytes& buffer, const std::function<void(Bytes& block)>& onBlock);

// Decodes one block: mode 0 stored, 1 one zlib stream, 2 through `unpack`.
// Mode 2 without `unpack`, and any other mode, throw FormatError; a damaged
// zlib block throws InflateError.
Bytes DecodeChunkBlock(std::uint8_t mode, Bytes&& block, const UnpackBlock& unpack);

// ForEachBlock with DecodeChunkBlock: `onDecoded` receives each decoded block.
void DecodeChunk(const ByteSource& source, std::uint32_t offset, std::uint32_t length,
                 std::uint8_t mode, const UnpackBlock& unpack,
                 const std::function<void(const Bytes& decoded)>& onDecoded);

// The framing of one block: BlockSize then the bytes.
void AppendFramedBlock(Bytes& out, const Bytes& block);

}  // namespace anz
