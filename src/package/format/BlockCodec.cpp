#include "package/format/BlockCodec.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "base/ByteIo.h"
#include "package/format/LzmaBlock.h"
#include "base/Inflate.h"

namespace anz {
namespace {

[[noreturn]] void UnknownMode(CompressMode mode) {
  Raise(FormatError("unknown compression mode " + std::to_string(static_cast<int>(mode))));
}

}  // namespace

std::vector<std::uint8_t> EncodeBlock(CompressMode mode, const std::uint8_t* data, std::size_t size,
                                      const CodecOptions& options) {
  switch (mode) {
    case CompressMode::Stored:
      return std::vector<std::uint8_t>(data, data + size);
    case CompressMode::Zlib:
      return DeflateBuffer(data, size, options.zlibLevel);
    case CompressMode::Unpack:
      return EncodeLzmaBlock(data, size, options.lzmaLevel, options.lzmaDictionary);
  }
  UnknownMode(mode);
}

std::vector<std::uint8_t> DecodeBlock(CompressMode mode, const std::uint8_t* data, std::size_t size,
                                      std::size_t maxOutput) {
  switch (mode) {
    case CompressMode::Stored:
      if (size > maxOutput)
        Raise(FormatError("stored block of " + std::to_string(size) + " bytes is over the limit of " +
                          std::to_string(maxOutput) + " bytes"));
      return std::vector<std::uint8_t>(data, data + size);
    case CompressMode::Zlib:
      return InflateBuffer(data, size, maxOutput);
    case CompressMode::Unpack:
      return DecodeLzmaBlock(data, size, maxOutput);
  }
  UnknownMode(mode);
}

std::vector<std::vector<std::uint8_t>> EncodeFileBlocks(CompressMode mode, const std::uint8_t* data,
                                                        std::size_t size, std::size_t blockSize,
                                                        const CodecOptions& options) {
  if (blockSize == 0) Raise(std::invalid_argument("EncodeFileBlocks: block size 0"));
  std::vector<std::vector<std::uint8_t>> blocks;
  blocks.reserve(size / blockSize + 1);
  for (std::size_t start = 0; start < size; start += blockSize)
    blocks.push_back(EncodeBlock(mode, data + start, std::min(blockSize, size - start), options));
  return blocks;
}

}  // namespace anz
