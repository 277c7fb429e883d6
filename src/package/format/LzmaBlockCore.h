// The mode-2 block's header and its decoder, without exceptions, without the
// C++ library and without allocation of their own: codec.dll is built from
// this alone, and LzmaBlock.cpp (the tools, the tests) wraps it with
// messages. docs/mode2-block-format.md describes the format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LzmaDec.h"

namespace anz {

// Version 1: an LZMA stream follows. Version 0: the block's bytes follow as
// they are (the builder stores a block that LZMA would not make smaller, and
// copying it is many times faster than decoding it literal by literal).
struct LzmaBlockHeader {
  static constexpr std::size_t kSize = 14;
  static constexpr std::uint8_t kVersion = 1;
  static constexpr std::uint8_t kStoredVersion = 0;
  std::uint8_t Version = kVersion;
  std::uint8_t Properties[LZMA_PROPS_SIZE] = {};
  std::uint64_t DecodedSize = 0;
};

// Largest decoded size Setup.exe's decoder accepts in one block.
constexpr std::uint64_t kMaxLzmaBlockOutput = std::uint64_t(1) << 30;

enum class LzmaBlockResult {
  Ok,
  ShortHeader,     // fewer than 14 bytes
  BadVersion,      // the first byte is neither 1 nor 0
  BadProperties,   // lc > 8, lp > 4, pb > 4
  NoMemory,        // the decoder's probability tables
  Damaged,         // an impossible distance or an invalid symbol
  BadEnd,          // the data does not end where the block ends
  EndsEarly,       // fewer bytes than DecodedSize
  LeftOver,        // bytes after the last one DecodedSize asks for
};

// Reads and checks the header (version, and the properties of an LZMA block;
// a stored block's are not read).
LzmaBlockResult ParseLzmaBlockHeader(const std::uint8_t* block, std::size_t size, LzmaBlockHeader& header);

// The LZMA stream of one block, decoded into an output buffer that the
// caller owns and may grow between calls (back references read it directly:
// it never wraps). `alloc` provides the probability tables.
class LzmaStreamDecoder {
 public:
  explicit LzmaStreamDecoder(ISzAlloc* alloc) : alloc_(alloc) { LzmaDec_Construct(&state_); }
  ~LzmaStreamDecoder() { LzmaDec_FreeProbs(&state_, alloc_); }
  LzmaStreamDecoder(const LzmaStreamDecoder&) = delete;
  LzmaStreamDecoder& operator=(const LzmaStreamDecoder&) = delete;

  LzmaBlockResult Start(const LzmaBlockHeader& header);
  // Points the decoder at the whole output produced so far (it may have moved).
  void SetOutput(std::uint8_t* output, std::size_t size) {
    state_.dic = output;
    state_.dicBufSize = size;
  }
  std::size_t Produced() const { return state_.dicPos; }
  // Decodes until the output reaches `limit` or the input is used up; `used`
  // receives the input bytes consumed. `last`: the output ends at `limit`
  // and the stream must end there too.
  LzmaBlockResult Decode(const std::uint8_t* input, std::size_t available, std::size_t limit, bool last,
                         std::size_t& used);

 private:
  ISzAlloc* alloc_;
  CLzmaDec state_;
};

// Whole block into `output`, which holds exactly `outputSize` bytes (the
// header's DecodedSize; a different size is BadEnd). A stored block whose
// bytes are fewer than DecodedSize is EndsEarly, more is LeftOver.
LzmaBlockResult DecodeLzmaBlockInto(const std::uint8_t* block, std::size_t size, std::uint8_t* output,
                                    std::uint64_t outputSize, ISzAlloc* alloc);

}  // namespace anz
