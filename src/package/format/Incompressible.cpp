#include "package/format/Incompressible.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace anz {
namespace {

constexpr std::size_t kMinProbedSize = 64 * 1024;
constexpr double kMaxSavingToStore = 0.005;

// Repeats are found through a table of 8-byte sequences taken at every 16th
// position: a repeat of 24 bytes or more always covers one of them.
constexpr std::size_t kSampleStep = 16;
constexpr std::size_t kHashedBytes = 8;

double LiteralBitsPerByte(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint32_t> counts(8 * 256);
  unsigned context = 0;
  for (std::size_t i = 0; i < size; ++i) {
    ++counts[context * 256 + data[i]];
    context = data[i] >> 5;
  }
  // Sum of c * log2(n / c) per context, plus the Miller-Madow correction
  // (cells in use - 1) / (2 n ln 2) for each context, so that a few KiB of
  // random bytes do not look more regular than they are.
  double bits = 0;
  for (unsigned c = 0; c < 8; ++c) {
    const std::uint32_t* row = &counts[c * 256];
    double total = 0;
    unsigned used = 0;
    for (unsigned b = 0; b < 256; ++b) {
      total += row[b];
      used += row[b] != 0;
    }
    if (total == 0) continue;
    for (unsigned b = 0; b < 256; ++b)
      if (row[b]) bits += row[b] * std::log2(total / row[b]);
    bits += (used - 1) / (2 * std::log(2.0));
  }
  return std::min(8.0, bits / double(size));
}

std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

double RepeatedShare(const std::uint8_t* data, std::size_t size) {
  if (size < 3 * kSampleStep || size > 0xFFFFFFFEu) return 0;  // positions are kept in 32 bits
  unsigned bits = 10;
  while ((std::size_t(1) << bits) < 2 * (size / kSampleStep)) ++bits;
  // Positions plus one; 0 is an empty entry.
  std::vector<std::uint32_t> table(std::size_t(1) << bits);
  auto slot = [&](std::size_t at) { return (Load8(data + at) * 0x9E3779B97F4A7C15ull) >> (64 - bits); };
  std::size_t repeated = 0;
  const std::size_t last = size - kHashedBytes;
  for (std::size_t at = 0; at <= last;) {
    std::uint32_t& entry = table[slot(at)];
    if (entry) {
      const std::size_t from = entry - 1;
      std::size_t length = 0;
      while (at + length < size && data[from + length] == data[at + length]) ++length;
      if (length >= kHashedBytes) {
        repeated += length;
        at += length;
        continue;
      }
    }
    if (at % kSampleStep == 0) entry = static_cast<std::uint32_t>(at + 1);
    ++at;
  }
  return double(repeated) / double(size);
}

}  // namespace

double CompressibilityEstimate::Saving() const {
  return std::clamp((8 - BitsPerByte) / 8 + RepeatedShare, 0.0, 1.0);
}

CompressibilityEstimate EstimateCompressibility(const std::uint8_t* data, std::size_t size) {
  CompressibilityEstimate estimate;
  if (size == 0) return estimate;
  estimate.BitsPerByte = LiteralBitsPerByte(data, size);
  estimate.RepeatedShare = RepeatedShare(data, size);
  return estimate;
}

bool LooksIncompressible(const std::uint8_t* data, std::size_t size) {
  if (size < kMinProbedSize || size > 0xFFFFFFFEu) return false;
  CompressibilityEstimate estimate;
  estimate.BitsPerByte = LiteralBitsPerByte(data, size);
  if (estimate.Saving() >= kMaxSavingToStore) return false;  // most data ends here, after one quick pass
  estimate.RepeatedShare = RepeatedShare(data, size);
  return estimate.Saving() < kMaxSavingToStore;
}

}  // namespace anz
