#include "package/format/LzmaBlock.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "LzmaDec.h"
#include "LzmaEnc.h"
#include "base/ByteIo.h"

namespace anz {
namespace {

void* AllocateMemory(void*, size_t size) { return std::malloc(size); }
void FreeMemory(void*, void* address) { std::free(address); }
ISzAlloc gAllocator = {AllocateMemory, FreeMemory};

// First output buffer of the growing decoder: enough for most blocks in one
// go, but never more than a small multiple of what the input could justify.
constexpr std::size_t kFirstOutputGuess = std::size_t(1) << 20;

[[noreturn]] void Damaged(const std::string& why) {
  throw FormatError("mode-2 block: " + why);
}

class LzmaDecoder {
 public:
  explicit LzmaDecoder(const LzmaBlockHeader& header) {
    LzmaDec_Construct(&state_);
    SRes res = LzmaDec_AllocateProbs(&state_, header.Properties.data(), LZMA_PROPS_SIZE, &gAllocator);
    if (res == SZ_ERROR_MEM) throw std::bad_alloc();
    if (res != SZ_OK) Damaged("invalid LZMA properties");
    LzmaDec_Init(&state_);
  }
  ~LzmaDecoder() { LzmaDec_FreeProbs(&state_, &gAllocator); }
  LzmaDecoder(const LzmaDecoder&) = delete;
  LzmaDecoder& operator=(const LzmaDecoder&) = delete;

  // Points the decoder at the whole output produced so far (it may have
  // moved when it grew). The output never wraps: back references read it
  // directly.
  void SetOutput(std::uint8_t* output, std::size_t size) {
    state_.dic = output;
    state_.dicBufSize = size;
  }
  std::size_t Produced() const { return state_.dicPos; }

  // Decodes until the output reaches `limit` or the input is used up.
  // Returns the number of input bytes consumed.
  std::size_t Decode(const std::uint8_t* input, std::size_t available, std::size_t limit, bool last) {
    SizeT used = available;
    ELzmaStatus status;
    SRes res = LzmaDec_DecodeToDic(&state_, limit, input, &used,
                                   last ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
    if (res != SZ_OK) Damaged("the compressed data is damaged");
    if (last && state_.dicPos == limit && status != LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK &&
        status != LZMA_STATUS_FINISHED_WITH_MARK)
      Damaged("the compressed data does not end where the block ends");
    return used;
  }

 private:
  CLzmaDec state_;
};

void CheckFullyUsed(std::size_t used, std::size_t available, std::size_t produced, std::uint64_t declared) {
  if (produced < declared)
    Damaged("the compressed data ends after " + std::to_string(produced) + " of " +
            std::to_string(declared) + " bytes");
  if (used != available)
    Damaged(std::to_string(available - used) + " bytes left over after the compressed data");
}

}  // namespace

LzmaBlockHeader ReadLzmaBlockHeader(const std::uint8_t* block, std::size_t size) {
  ByteReader reader(block, size, "mode-2 block");
  if (reader.Read<std::uint8_t>() != LzmaBlockHeader::kVersion) Damaged("unknown format version");
  LzmaBlockHeader header;
  reader.ReadBytes(header.Properties.data(), header.Properties.size());
  header.DecodedSize = reader.Read<std::uint64_t>();
  CLzmaProps props;
  if (LzmaProps_Decode(&props, header.Properties.data(), LZMA_PROPS_SIZE) != SZ_OK)
    Damaged("invalid LZMA properties");
  return header;
}

std::vector<std::uint8_t> EncodeLzmaBlock(const std::uint8_t* data, std::size_t size, int level,
                                          std::uint32_t dictionarySize) {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = level;
  props.dictSize = dictionarySize;
  props.reduceSize = static_cast<UInt32>(std::min<std::size_t>(size, 0xFFFFFFFFu));
  props.numThreads = 1;
  props.writeEndMark = 0;

  // LZMA expands incompressible data by well under 2%.
  std::vector<std::uint8_t> out(LzmaBlockHeader::kSize + size + size / 16 + 1024);
  SizeT streamSize = out.size() - LzmaBlockHeader::kSize;
  Byte properties[LZMA_PROPS_SIZE];
  SizeT propertiesSize = LZMA_PROPS_SIZE;
  SRes res = LzmaEncode(out.data() + LzmaBlockHeader::kSize, &streamSize, data, size, &props,
                        properties, &propertiesSize, 0, nullptr, &gAllocator, &gAllocator);
  if (res == SZ_ERROR_MEM) throw std::bad_alloc();
  if (res != SZ_OK) throw FormatError("mode-2 block: the LZMA encoder failed (error " + std::to_string(res) + ")");

  ByteWriter head;
  head.Write<std::uint8_t>(LzmaBlockHeader::kVersion);
  head.WriteBytes(properties, LZMA_PROPS_SIZE);
  head.Write<std::uint64_t>(size);
  std::copy(head.Bytes().begin(), head.Bytes().end(), out.begin());
  out.resize(LzmaBlockHeader::kSize + streamSize);
  return out;
}

std::vector<std::uint8_t> DecodeLzmaBlock(const std::uint8_t* block, std::size_t size, std::size_t maxOutput) {
  LzmaBlockHeader header = ReadLzmaBlockHeader(block, size);
  if (header.DecodedSize > maxOutput)
    Damaged("declared size " + std::to_string(header.DecodedSize) + " is over the limit of " +
            std::to_string(maxOutput) + " bytes");
  const std::size_t declared = static_cast<std::size_t>(header.DecodedSize);
  const std::uint8_t* input = block + LzmaBlockHeader::kSize;
  const std::size_t available = size - LzmaBlockHeader::kSize;

  LzmaDecoder decoder(header);
  std::vector<std::uint8_t> out(std::min(declared, kFirstOutputGuess));
  std::size_t used = 0;
  for (;;) {
    decoder.SetOutput(out.data(), out.size());
    used += decoder.Decode(input + used, available - used, out.size(), out.size() == declared);
    if (decoder.Produced() < out.size() || out.size() == declared) break;  // input used up, or done
    out.resize(std::min(declared, out.size() * 2));
  }
  CheckFullyUsed(used, available, decoder.Produced(), declared);
  return out;
}

void DecodeLzmaBlockInto(const std::uint8_t* block, std::size_t size, std::uint8_t* output,
                         std::uint64_t outputSize) {
  LzmaBlockHeader header = ReadLzmaBlockHeader(block, size);
  if (header.DecodedSize != outputSize)
    Damaged("output buffer of " + std::to_string(outputSize) + " bytes for a block of " +
            std::to_string(header.DecodedSize) + " bytes");
  if (outputSize > SIZE_MAX) Damaged("block too large for this process");
  const std::size_t declared = static_cast<std::size_t>(outputSize);
  const std::size_t available = size - LzmaBlockHeader::kSize;
  LzmaDecoder decoder(header);
  decoder.SetOutput(output, declared);
  std::size_t used = decoder.Decode(block + LzmaBlockHeader::kSize, available, declared, true);
  CheckFullyUsed(used, available, decoder.Produced(), declared);
}

}  // namespace anz
