/*
 * Decodes one mode-2 block without throwing: every fault comes back as an LzmaBlockResult. The
 * whole-block function parses the header first, then either copies the stored bytes or drives an
 * LzmaStreamDecoder through Start, SetOutput and Decode, in that order. The decoder's position in
 * the output lives in state_, so the final checks compare it and the consumed input with the sizes
 * the block declares.
 */
#include "package/format/LzmaBlockCore.h"

#include <cstring>

namespace anz {

LzmaBlockResult ParseLzmaBlockHeader(const std::uint8_t* block, std::size_t size, LzmaBlockHeader& header) {
  if (!block || size < LzmaBlockHeader::kSize) return LzmaBlockResult::ShortHeader;
  if (block[0] != LzmaBlockHeader::kVersion && block[0] != LzmaBlockHeader::kStoredVersion)
    return LzmaBlockResult::BadVersion;
  header.Version = block[0];
  for (std::size_t i = 0; i < LZMA_PROPS_SIZE; ++i) header.Properties[i] = block[1 + i];
  std::uint64_t decoded = 0;
  // Little-endian, so the loop starts at the top byte, block[13], and ends at block[6]: the bytes
  // 00 01 followed by six zeros give 256.
  for (int i = 7; i >= 0; --i) decoded = decoded << 8 | block[6 + i];
  header.DecodedSize = decoded;
  if (header.Version == LzmaBlockHeader::kStoredVersion) return LzmaBlockResult::Ok;
  CLzmaProps props;
  // Decoded only to test the properties; Start hands the raw bytes to the LZMA library again.
  if (LzmaProps_Decode(&props, header.Properties, LZMA_PROPS_SIZE) != SZ_OK) return LzmaBlockResult::BadProperties;
  return LzmaBlockResult::Ok;
}

LzmaBlockResult LzmaStreamDecoder::Start(const LzmaBlockHeader& header) {
  SRes res = LzmaDec_AllocateProbs(&state_, header.Properties, LZMA_PROPS_SIZE, alloc_);
  if (res == SZ_ERROR_MEM) return LzmaBlockResult::NoMemory;
  if (res != SZ_OK) return LzmaBlockResult::BadProperties;
  LzmaDec_Init(&state_);
  return LzmaBlockResult::Ok;
}

LzmaBlockResult LzmaStreamDecoder::Decode(const std::uint8_t* input, std::size_t available, std::size_t limit,
                                          bool last, std::size_t& used) {
  // In and out: the library reads the input size from it and leaves the bytes consumed there.
  SizeT consumed = available;
  ELzmaStatus status;
  SRes res = LzmaDec_DecodeToDic(&state_, limit, input, &consumed, last ? LZMA_FINISH_END : LZMA_FINISH_ANY,
                                 &status);
  used = consumed;
  if (res != SZ_OK) return LzmaBlockResult::Damaged;
  // Stopping short of the limit is no error here; the caller sees it from Produced().
  if (last && state_.dicPos == limit && status != LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK &&
      status != LZMA_STATUS_FINISHED_WITH_MARK)
    return LzmaBlockResult::BadEnd;
  return LzmaBlockResult::Ok;
}

LzmaBlockResult DecodeLzmaBlockInto(const std::uint8_t* block, std::size_t size, std::uint8_t* output,
                                    std::uint64_t outputSize, ISzAlloc* alloc) {
  LzmaBlockHeader header;
  LzmaBlockResult result = ParseLzmaBlockHeader(block, size, header);
  if (result != LzmaBlockResult::Ok) return result;
  // The second test matters where size_t has 32 bits: the cast below would cut a larger size.
  if (header.DecodedSize != outputSize || outputSize > SIZE_MAX) return LzmaBlockResult::BadEnd;
  const std::size_t declared = static_cast<std::size_t>(outputSize);
  const std::size_t available = size - LzmaBlockHeader::kSize;
  if (header.Version == LzmaBlockHeader::kStoredVersion) {
    if (available < declared) return LzmaBlockResult::EndsEarly;
    if (available > declared) return LzmaBlockResult::LeftOver;
    if (declared) std::memcpy(output, block + LzmaBlockHeader::kSize, declared);
    return LzmaBlockResult::Ok;
  }
  LzmaStreamDecoder decoder(alloc);
  if ((result = decoder.Start(header)) != LzmaBlockResult::Ok) return result;
  decoder.SetOutput(output, declared);
  std::size_t used = 0;
  result = decoder.Decode(block + LzmaBlockHeader::kSize, available, declared, true, used);
  if (result != LzmaBlockResult::Ok) return result;
  // Tested before the leftover input, so a stream that yields too little is reported as EndsEarly.
  if (decoder.Produced() < declared) return LzmaBlockResult::EndsEarly;
  if (used != available) return LzmaBlockResult::LeftOver;
  return LzmaBlockResult::Ok;
}

}  // namespace anz
