// Encoding and decoding of the blocks a chunk is made of, in the three
// compression modes: 0 stored, 1 one complete zlib stream, 2 the mode-2 block
// (docs/mode2-block-format.md). Every block is self-contained.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "package/format/PackageTrailer.h"

namespace anz {

struct CodecOptions {
  int zlibLevel = 9;
  std::uint32_t lzmaDictionary = 1u << 23;
  int lzmaLevel = 7;
};

// Encodes one block. Throws FormatError for a mode other than 0, 1 or 2.
std::vector<std::uint8_t> EncodeBlock(CompressMode mode, const std::uint8_t* data, std::size_t size,
                                      const CodecOptions& options = {});

// Decodes one block. Throws FormatError (mode 0 or 2, or an unknown mode) or
// InflateError (mode 1) with a clear message when the block does not decode
// or would decode to more than `maxOutput` bytes.
std::vector<std::uint8_t> DecodeBlock(CompressMode mode, const std::uint8_t* data, std::size_t size,
                                      std::size_t maxOutput = std::size_t(1) << 30);

// Splits a file's bytes into blocks of at most `blockSize` input bytes and
// encodes each on its own. An empty file has no blocks. Throws
// std::invalid_argument when blockSize is 0.
std::vector<std::vector<std::uint8_t>> EncodeFileBlocks(CompressMode mode, const std::uint8_t* data,
                                                        std::size_t size, std::size_t blockSize,
                                                        const CodecOptions& options = {});

}  // namespace anz
