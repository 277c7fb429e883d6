#include "package/format/LzmaBlock.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "LzmaDec.h"
#include "LzmaEnc.h"
#include "base/ByteIo.h"
#include "package/format/Incompressible.h"

namespace anz {
namespace {

void* AllocateMemory(void*, size_t size) { return std::malloc(size); }
void FreeMemory(void*, void* address) { std::free(address); }
ISzAlloc gAllocator = {AllocateMemory, FreeMemory};

// First output buffer of the growing decoder: enough for most blocks in one
// go, but never more than a small multiple of what the input could justify.
constexpr std::size_t kFirstOutputGuess = std::size_t(1) << 20;

[[noreturn]] void Damaged(const std::string& why) {
  Raise(FormatError("mode-2 block: " + why));
}

// The message of a result other than Ok (EndsEarly and LeftOver are told
// with their counts by CheckFullyUsed).
[[noreturn]] void Fail(LzmaBlockResult result) {
  switch (result) {
    case LzmaBlockResult::ShortHeader: Damaged("shorter than its 14-byte header");
    case LzmaBlockResult::BadVersion: Damaged("unknown format version");
    case LzmaBlockResult::BadProperties: Damaged("invalid LZMA properties");
    case LzmaBlockResult::NoMemory: Raise(std::bad_alloc());
    case LzmaBlockResult::BadEnd: Damaged("the compressed data does not end where the block ends");
    case LzmaBlockResult::EndsEarly: Damaged("the compressed data ends early");
    case LzmaBlockResult::LeftOver: Damaged("bytes left over after the compressed data");
    case LzmaBlockResult::Damaged:
    case LzmaBlockResult::Ok: break;
  }
  Damaged("the compressed data is damaged");
}

void Check(LzmaBlockResult result) {
  if (result != LzmaBlockResult::Ok) Fail(result);
}

void CheckFullyUsed(std::size_t used, std::size_t available, std::size_t produced, std::uint64_t declared) {
  if (produced < declared)
    Damaged("the compressed data ends after " + std::to_string(produced) + " of " +
            std::to_string(declared) + " bytes");
  if (used != available)
    Damaged(std::to_string(available - used) + " bytes left over after the compressed data");
}

// The block of version 0: the header without properties, then the bytes.
std::vector<std::uint8_t> StoredBlock(const std::uint8_t* data, std::size_t size) {
  ByteWriter head;
  head.Write<std::uint8_t>(LzmaBlockHeader::kStoredVersion);
  const std::uint8_t none[LZMA_PROPS_SIZE] = {};
  head.WriteBytes(none, LZMA_PROPS_SIZE);
  head.Write<std::uint64_t>(size);
  std::vector<std::uint8_t> out(LzmaBlockHeader::kSize + size);
  std::copy(head.Bytes().begin(), head.Bytes().end(), out.begin());
  if (size) std::copy(data, data + size, out.begin() + LzmaBlockHeader::kSize);
  return out;
}

}  // namespace

LzmaBlockHeader ReadLzmaBlockHeader(const std::uint8_t* block, std::size_t size) {
  LzmaBlockHeader header;
  LzmaBlockResult result = ParseLzmaBlockHeader(block, size, header);
  Check(result);
  return header;
}

std::vector<std::uint8_t> EncodeLzmaBlock(const std::uint8_t* data, std::size_t size, int level,
                                          std::uint32_t dictionarySize) {
  // Data LZMA does not make smaller is stored as it is; most of it is
  // recognised before the encoder runs.
  if (LooksIncompressible(data, size)) return StoredBlock(data, size);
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
  if (res == SZ_ERROR_MEM) Raise(std::bad_alloc());
  if (res != SZ_OK) Raise(FormatError("mode-2 block: the LZMA encoder failed (error " + std::to_string(res) + ")"));

  if (streamSize >= size) return StoredBlock(data, size);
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
  if (header.Version == LzmaBlockHeader::kStoredVersion) {
    CheckFullyUsed(std::min(available, declared), available, std::min(available, declared), declared);
    return std::vector<std::uint8_t>(input, input + declared);
  }

  LzmaStreamDecoder decoder(&gAllocator);
  Check(decoder.Start(header));
  std::vector<std::uint8_t> out(std::min(declared, kFirstOutputGuess));
  std::size_t used = 0;
  for (;;) {
    decoder.SetOutput(out.data(), out.size());
    std::size_t step = 0;
    Check(decoder.Decode(input + used, available - used, out.size(), out.size() == declared, step));
    used += step;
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
  if (header.Version == LzmaBlockHeader::kStoredVersion) {
    CheckFullyUsed(std::min(available, declared), available, std::min(available, declared), declared);
    std::copy(block + LzmaBlockHeader::kSize, block + size, output);
    return;
  }
  LzmaStreamDecoder decoder(&gAllocator);
  Check(decoder.Start(header));
  decoder.SetOutput(output, declared);
  std::size_t used = 0;
  Check(decoder.Decode(block + LzmaBlockHeader::kSize, available, declared, true, used));
  CheckFullyUsed(used, available, decoder.Produced(), declared);
}

}  // namespace anz
