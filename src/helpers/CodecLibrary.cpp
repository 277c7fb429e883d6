// codec.dll: encodes and decodes mode-2 blocks. The caller owns every buffer.
#include <windows.h>

#include <cstring>
#include <new>

#include "base/HelperApi.h"
#include "base/ByteIo.h"
#include "package/format/LzmaBlock.h"

using namespace anz;

extern "C" {

int ANZ_STDCALL CodecDecodedSize(const std::uint8_t* block, std::uint32_t blockLength,
                                                       std::uint64_t* decodedSize) {
  if (!block || !decodedSize) return helper::kBadArgument;
  try {
    *decodedSize = ReadLzmaBlockHeader(block, blockLength).DecodedSize;
    return helper::kOk;
  } catch (const FormatError&) {
    return helper::kBadHeader;
  }
}

int ANZ_STDCALL CodecDecodeBlock(const std::uint8_t* block, std::uint32_t blockLength,
                                                       std::uint8_t* output, std::uint64_t outputLength) {
  std::uint64_t declared = 0;
  if (int status = CodecDecodedSize(block, blockLength, &declared)) return status;
  if (declared != outputLength) return helper::kWrongOutputSize;
  if (!output && outputLength) return helper::kBadArgument;
  try {
    DecodeLzmaBlockInto(block, blockLength, output, outputLength);
    return helper::kOk;
  } catch (const FormatError&) {
    return helper::kDamagedStream;
  } catch (const std::bad_alloc&) {
    return helper::kOutOfMemory;
  }
}

std::uint32_t ANZ_STDCALL CodecEncodeBound(std::uint32_t inputLength) {
  std::uint64_t bound = LzmaBlockHeader::kSize + std::uint64_t(inputLength) + inputLength / 16 + 1024;
  return bound > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bound);
}

int ANZ_STDCALL CodecEncodeBlock(const std::uint8_t* input, std::uint32_t inputLength,
                                                       std::uint8_t* output, std::uint32_t outputCapacity,
                                                       std::uint32_t* outputLength, int level,
                                                       std::uint32_t dictionarySize) {
  if ((!input && inputLength) || !outputLength) return helper::kBadArgument;
  try {
    std::vector<std::uint8_t> block = EncodeLzmaBlock(input, inputLength, level, dictionarySize);
    *outputLength = static_cast<std::uint32_t>(block.size());
    if (block.size() > outputCapacity || !output) return helper::kOutputTooSmall;
    std::memcpy(output, block.data(), block.size());
    return helper::kOk;
  } catch (const std::bad_alloc&) {
    return helper::kOutOfMemory;
  } catch (const FormatError&) {
    return helper::kBadArgument;
  }
}

}  // extern "C"
