// The mode-2 block: a 14-byte header (version, five LZMA property bytes,
// 8-byte decoded size) followed by a raw LZMA stream without end marker.
// docs/mode2-block-format.md describes it; this is its only implementation,
// shared by the tools, codec.dll and the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace anz {

struct LzmaBlockHeader {
  static constexpr std::size_t kSize = 14;
  static constexpr std::uint8_t kVersion = 1;
  std::array<std::uint8_t, 5> Properties{};
  std::uint64_t DecodedSize = 0;
};

// Largest decoded size Setup.exe's decoder accepts in one block.
constexpr std::uint64_t kMaxLzmaBlockOutput = std::uint64_t(1) << 30;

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
