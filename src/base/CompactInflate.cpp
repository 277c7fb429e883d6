#include "base/CompactInflate.h"

#include "base/DeflateTables.h"

namespace anz {
namespace {

constexpr int kMaxCodeBits = 15;
constexpr const char* kDamaged = "compressed data is damaged";
constexpr const char* kTruncated = "compressed data is truncated";
constexpr const char* kTooLong = "compressed data inflates past its limit";

// Bits from the least significant end of each byte, as deflate packs them.
// Reading past the end yields zeros and marks the stream truncated; every
// loop that reads checks `Ended`.
class BitInput {
 public:
  BitInput(const std::uint8_t* data, std::size_t length) : next_(data), left_(length) {}

  std::uint32_t Take(int count) {  // count <= 16
    while (held_ < count) {
      if (left_ == 0) {
        ended_ = true;
        return 0;
      }
      bits_ |= std::uint32_t(*next_++) << held_;
      --left_;
      held_ += 8;
    }
    std::uint32_t value = bits_ & ((1u << count) - 1);
    bits_ >>= count;
    held_ -= count;
    return value;
  }
  void SkipToByte() { Take(held_ % 8); }
  bool Ended() const { return ended_; }

 private:
  const std::uint8_t* next_;
  std::size_t left_;
  std::uint32_t bits_ = 0;
  int held_ = 0;
  bool ended_ = false;
};

// A canonical Huffman code: how many codes have each length, and the
// symbols in code order.
struct HuffmanCode {
  std::uint16_t countOfLength[kMaxCodeBits + 1];
  std::uint16_t symbols[288];
};

enum class CodeShape { Complete, Incomplete, Invalid };

// Builds the code from each symbol's code length (0: unused). A code that
// gives out more codes than its lengths allow is invalid; one that leaves
// codes unused is incomplete.
CodeShape BuildCode(HuffmanCode& code, const std::uint8_t* lengths, int symbolCount) {
  for (auto& count : code.countOfLength) count = 0;
  for (int s = 0; s < symbolCount; ++s) ++code.countOfLength[lengths[s]];
  std::uint16_t firstIndex[kMaxCodeBits + 1];
  int unused = 1;
  firstIndex[1] = 0;
  for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
    unused = unused * 2 - code.countOfLength[bits];
    if (unused < 0) return CodeShape::Invalid;
    if (bits < kMaxCodeBits) firstIndex[bits + 1] = firstIndex[bits] + code.countOfLength[bits];
  }
  for (int s = 0; s < symbolCount; ++s)
    if (lengths[s] != 0) code.symbols[firstIndex[lengths[s]]++] = static_cast<std::uint16_t>(s);
  return unused == 0 ? CodeShape::Complete : CodeShape::Incomplete;
}

// zlib's rule, kept so that both read the same streams: a literal/length or
// distance code may leave codes unused only when it is empty (a block of
// literals alone needs no distances) or has a single code, of one bit; the
// code-length code must be complete.
bool UsableCode(CodeShape shape, const HuffmanCode& code, int symbolCount) {
  if (shape == CodeShape::Complete) return true;
  const int unusedSymbols = code.countOfLength[0];
  return shape == CodeShape::Incomplete &&
         (unusedSymbols == symbolCount || (code.countOfLength[1] == 1 && unusedSymbols == symbolCount - 1));
}

// The next symbol, or -1 for a bit pattern the code does not give out.
int DecodeSymbol(BitInput& in, const HuffmanCode& code) {
  int value = 0, first = 0, index = 0;
  for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
    value |= static_cast<int>(in.Take(1));
    const int count = code.countOfLength[bits];
    if (value - first < count) return code.symbols[index + value - first];
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  return -1;
}

class Inflater {
 public:
  Inflater(const std::uint8_t* data, std::size_t length, std::size_t maxOutput, Bytes& out)
      : in_(data, length), maxOutput_(maxOutput), out_(out) {}

  const char* Run() {
    if (const char* error = ReadHeader()) return error;
    for (bool last = false; !last;) {
      last = in_.Take(1) != 0;
      const std::uint32_t type = in_.Take(2);
      const char* error = type == 0   ? StoredBlock()
                          : type == 1 ? FixedBlock()
                          : type == 2 ? DynamicBlock()
                                      : kDamaged;
      if (error) return error;
    }
    return CheckTrailer();
  }

 private:
  const char* ReadHeader() {
    const std::uint32_t method = in_.Take(8), flags = in_.Take(8);
    if (in_.Ended()) return kTruncated;
    if ((method * 256 + flags) % 31 != 0 || (method & 0x0F) != 8 || (method >> 4) > 7) return kDamaged;
    if (flags & 0x20) return "compressed data needs a preset dictionary";
    return nullptr;
  }

  const char* CheckTrailer() {
    in_.SkipToByte();
    std::uint32_t expected = 0;
    for (int i = 0; i < 4; ++i) expected = (expected << 8) | in_.Take(8);
    if (in_.Ended()) return kTruncated;
    return expected == Adler32() ? nullptr : kDamaged;
  }

  std::uint32_t Adler32() const {
    std::uint32_t a = 1, b = 0;
    std::size_t i = 0;
    while (i < out_.size()) {
      // 5552 bytes is the most that cannot overflow b before the reduction.
      for (std::size_t end = i + 5552 < out_.size() ? i + 5552 : out_.size(); i < end; ++i) {
        a += out_[i];
        b += a;
      }
      a %= 65521;
      b %= 65521;
    }
    return (b << 16) | a;
  }

  const char* StoredBlock() {
    in_.SkipToByte();
    const std::uint32_t length = in_.Take(16), complement = in_.Take(16);
    if (in_.Ended()) return kTruncated;
    if ((length ^ 0xFFFF) != complement) return kDamaged;
    for (std::uint32_t i = 0; i < length; ++i) {
      const std::uint8_t byte = static_cast<std::uint8_t>(in_.Take(8));
      if (in_.Ended()) return kTruncated;
      if (const char* error = Put(byte)) return error;
    }
    return nullptr;
  }

  const char* FixedBlock() {
    std::uint8_t lengths[288 + 30];
    for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    for (int s = 0; s < 30; ++s) lengths[288 + s] = 5;
    BuildCode(literals_, lengths, 288);
    BuildCode(distances_, lengths + 288, 30);
    return CodedData();
  }

  const char* DynamicBlock() {
    const int literalCount = static_cast<int>(in_.Take(5)) + 257;
    const int distanceCount = static_cast<int>(in_.Take(5)) + 1;
    const int codeLengthCount = static_cast<int>(in_.Take(4)) + 4;
    if (in_.Ended()) return kTruncated;
    if (literalCount > 286 || distanceCount > 30) return kDamaged;

    static constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::uint8_t lengths[286 + 30] = {};
    for (int i = 0; i < codeLengthCount; ++i) lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(in_.Take(3));
    if (in_.Ended()) return kTruncated;
    HuffmanCode lengthCode;
    if (BuildCode(lengthCode, lengths, 19) != CodeShape::Complete) return kDamaged;

    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
      const int symbol = DecodeSymbol(in_, lengthCode);
      if (in_.Ended()) return kTruncated;
      if (symbol < 0) return kDamaged;
      if (symbol < 16) {
        lengths[i++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t repeated = 0;
      int times;
      if (symbol == 16) {
        if (i == 0) return kDamaged;
        repeated = lengths[i - 1];
        times = 3 + static_cast<int>(in_.Take(2));
      } else {
        times = symbol == 17 ? 3 + static_cast<int>(in_.Take(3)) : 11 + static_cast<int>(in_.Take(7));
      }
      if (in_.Ended()) return kTruncated;
      if (i + times > total) return kDamaged;
      while (times-- > 0) lengths[i++] = repeated;
    }
    if (lengths[256] == 0) return kDamaged;  // no end of block
    if (!UsableCode(BuildCode(literals_, lengths, literalCount), literals_, literalCount) ||
        !UsableCode(BuildCode(distances_, lengths + literalCount, distanceCount), distances_, distanceCount))
      return kDamaged;
    return CodedData();
  }

  const char* CodedData() {
    for (;;) {
      const int symbol = DecodeSymbol(in_, literals_);
      if (in_.Ended()) return kTruncated;
      if (symbol < 0) return kDamaged;
      if (symbol < 256) {
        if (const char* error = Put(static_cast<std::uint8_t>(symbol))) return error;
        continue;
      }
      if (symbol == 256) return nullptr;
      const int l = symbol - 257;
      if (l >= 29) return kDamaged;
      const std::size_t length = kLengthBase[l] + in_.Take(kLengthExtra[l]);
      const int d = DecodeSymbol(in_, distances_);
      if (in_.Ended()) return kTruncated;
      if (d < 0 || d >= 30) return kDamaged;
      const std::size_t distance = kDistanceBase[d] + in_.Take(kDistanceExtra[d]);
      if (in_.Ended()) return kTruncated;
      if (distance > out_.size()) return kDamaged;
      for (std::size_t k = 0; k < length; ++k)
        if (const char* error = Put(out_[out_.size() - distance])) return error;
    }
  }

  const char* Put(std::uint8_t byte) {
    if (out_.size() >= maxOutput_) return kTooLong;
    out_.push_back(byte);
    return nullptr;
  }

  BitInput in_;
  std::size_t maxOutput_;
  Bytes& out_;
  HuffmanCode literals_;
  HuffmanCode distances_;
};

}  // namespace

const char* CompactInflate(const std::uint8_t* data, std::size_t length, std::size_t maxOutput, Bytes& out) {
  out.clear();
  return Inflater(data, length, maxOutput, out).Run();
}

}  // namespace anz
