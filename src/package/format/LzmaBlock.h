// The mode-2 block: a 14-byte header (version, five LZMA property bytes,
// 8-byte decoded size) followed by a raw LZMA stream without end marker, or,
// in a block of version 0, by the bytes as they are.
// docs/mode2-block-format.md describes it. The decoder is LzmaBlockCore's,
// which codec.dll is built from; these are its throwing forms for the tools
// and the tests, and the encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "package/format/LzmaBlockCore.h"

namespace anz {

// Reads and checks the header (version and properties); throws FormatError.
LzmaBlockHeader ReadLzmaBlockHeader(const std::uint8_t* block, std::size_t size);

std::vector<std::uint8_t> EncodeLzmaBlock(const std::uint8_t* data, std::size_t size,
                                          int level, std::uint32_t dictionarySize);

// Decodes into a buffer that grows as data really decodes, so a false size
// in a damaged header never allocates more than the stream yields. Throws
// FormatError when the block is damaged or declares more than `maxOutput`.
std::vector<std::uint8_t> DecodeLzmaBlock(const std::uint8_t* block, std::size_t size,
                                          std::size_t maxOutput);

// Decodes into `output`, which must hold exactly the header's DecodedSize
// bytes. Throws FormatError as above.
void DecodeLzmaBlockInto(const std::uint8_t* block, std::size_t size,
                         std::uint8_t* output, std::uint64_t outputSize);

}  // namespace anz
