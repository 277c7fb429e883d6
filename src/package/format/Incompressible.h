// A quick look at a block before the LZMA encoder spends its time on it:
// data that LZMA cannot make noticeably smaller (compressed files, random
// bytes) is recognised in a few milliseconds per MiB, where encoding it
// would take about as long as encoding text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace anz {

// What LZMA could save on a block, estimated from two measures: the
// entropy of each byte given the top three bits of the one before (what the
// literal coder's default context sees), and the share of the block that
// repeats something earlier in it over 24 bytes or more (what the match
// finder would find in such data).
struct CompressibilityEstimate {
  double BitsPerByte = 8;  // the literal entropy, corrected for small samples
  double RepeatedShare = 0;  // 0 to 1
  // The estimated saving as a share of the block (0 to 1).
  double Saving() const;
};

CompressibilityEstimate EstimateCompressibility(const std::uint8_t* data, std::size_t size);

// True when the block is large enough for the estimate to be sound (64 KiB)
// and LZMA is expected to save less than half a percent of it: such a block
// is stored as it is without being encoded.
bool LooksIncompressible(const std::uint8_t* data, std::size_t size);

}  // namespace anz
