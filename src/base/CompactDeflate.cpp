#include "base/CompactDeflate.h"

#include <algorithm>

#include "base/DeflateTables.h"

namespace anz {
namespace {

constexpr std::size_t kWindow = 32768;      // farthest distance
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kMaxBlock = 65535;    // input bytes per block: a stored block's limit
constexpr int kMaxChain = 128;              // candidates tried per position
constexpr std::size_t kLazyBelow = 32;      // a shorter match waits to see if the next is longer
constexpr unsigned kHashBits = 15;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The table entry a length or distance falls in: the last base not above it.
template <std::size_t N>
std::size_t SymbolOf(const std::uint16_t (&base)[N], std::size_t value) {
  std::size_t i = N - 1;
  while (base[i] > value) --i;
  return i;
}

// A fixed-code literal/length symbol (0..287): its code and bit count.
struct Code {
  std::uint32_t bits;
  unsigned count;
};
Code FixedCode(unsigned symbol) {
  if (symbol < 144) return {0x30 + symbol, 8};
  if (symbol < 256) return {0x190 + symbol - 144, 9};
  if (symbol < 280) return {symbol - 256, 7};
  return {0xC0 + symbol - 280, 8};
}

// Bits go out least significant first; Huffman codes go out from their top bit.
class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  void Put(std::uint32_t value, unsigned count) {
    bits_ |= value << count_;
    count_ += count;
    for (; count_ >= 8; count_ -= 8, bits_ >>= 8) out_.push_back(static_cast<std::uint8_t>(bits_));
  }
  void PutCode(Code code) {
    std::uint32_t reversed = 0;
    for (unsigned i = 0; i < code.count; ++i) reversed |= ((code.bits >> i) & 1u) << (code.count - 1 - i);
    Put(reversed, code.count);
  }
  void Align() {
    if (count_ > 0) Put(0, 8 - count_);
  }
  unsigned Pending() const { return count_; }

 private:
  Bytes& out_;
  std::uint32_t bits_ = 0;
  unsigned count_ = 0;  // below 8 between calls
};

struct Match {
  std::size_t length = 0;  // 0: none of kMinMatch or more
  std::size_t distance = 0;
};

// Hash chains over the window: head_ holds the latest position of each hash
// of three bytes, prev_ the position before it with the same hash. Stale
// entries are harmless: every candidate is compared byte by byte.
class MatchFinder {
 public:
  MatchFinder(const std::uint8_t* data, std::size_t length)
      : data_(data), length_(length), head_(std::size_t(1) << kHashBits, kNone), prev_(kWindow, kNone) {}

  // Makes `pos` a candidate for later positions (in order, each once).
  void Insert(std::size_t pos) {
    if (length_ - pos < kMinMatch) return;
    std::size_t& head = head_[Hash(pos)];
    prev_[pos % kWindow] = head;
    head = pos;
  }

  // The longest match for `pos` among earlier positions, ending by `limit`.
  Match Find(std::size_t pos, std::size_t limit) const {
    Match best;
    if (limit - pos < kMinMatch) return best;
    const std::size_t most = std::min(kMaxMatch, limit - pos);
    std::size_t bestLength = kMinMatch - 1;
    std::size_t candidate = head_[Hash(pos)];
    for (int tries = 0; tries < kMaxChain && candidate != kNone && candidate < pos &&
                        pos - candidate <= kWindow;
         ++tries, candidate = prev_[candidate % kWindow]) {
      if (data_[candidate + bestLength] != data_[pos + bestLength]) continue;
      std::size_t n = 0;
      while (n < most && data_[candidate + n] == data_[pos + n]) ++n;
      if (n > bestLength) {
        bestLength = n;
        best = {n, pos - candidate};
        if (n == most) break;
      }
    }
    return best;
  }

 private:
  std::size_t Hash(std::size_t pos) const {
    std::uint32_t three = data_[pos] | (data_[pos + 1] << 8) | (std::uint32_t(data_[pos + 2]) << 16);
    return (three * 2654435761u) >> (32 - kHashBits);
  }

  const std::uint8_t* data_;
  std::size_t length_;
  std::vector<std::size_t> head_;
  std::vector<std::size_t> prev_;
};

// A literal (length 0, value the byte) or a match (value the distance).
struct Token {
  std::uint16_t length;
  std::uint16_t value;
};

std::size_t TokenBits(const Token& token) {
  if (token.length == 0) return FixedCode(token.value).count;
  std::size_t l = SymbolOf(kLengthBase, token.length), d = SymbolOf(kDistanceBase, token.value);
  return FixedCode(257 + static_cast<unsigned>(l)).count + kLengthExtra[l] + 5 + kDistanceExtra[d];
}

void PutToken(BitWriter& bits, const Token& token) {
  if (token.length == 0) return bits.PutCode(FixedCode(token.value));
  std::size_t l = SymbolOf(kLengthBase, token.length), d = SymbolOf(kDistanceBase, token.value);
  bits.PutCode(FixedCode(257 + static_cast<unsigned>(l)));
  bits.Put(token.length - kLengthBase[l], kLengthExtra[l]);
  bits.PutCode({static_cast<std::uint32_t>(d), 5});
  bits.Put(token.value - kDistanceBase[d], kDistanceExtra[d]);
}

// The tokens of data[start, end); matches reach back into earlier blocks
// but end inside this one.
void FindTokens(MatchFinder& finder, const std::uint8_t* data, std::size_t start, std::size_t end,
                std::vector<Token>& tokens) {
  tokens.clear();
  Match held;
  bool haveHeld = false;
  for (std::size_t pos = start; pos < end;) {
    Match match = haveHeld ? held : finder.Find(pos, end);
    haveHeld = false;
    finder.Insert(pos);
    if (match.length > 0 && match.length < kLazyBelow) {
      held = finder.Find(pos + 1, end);
      if (held.length > match.length) {
        tokens.push_back({0, data[pos]});
        ++pos;
        haveHeld = true;
        continue;
      }
    }
    if (match.length == 0) {
      tokens.push_back({0, data[pos]});
      ++pos;
      continue;
    }
    tokens.push_back({static_cast<std::uint16_t>(match.length), static_cast<std::uint16_t>(match.distance)});
    for (std::size_t p = pos + 1; p < pos + match.length; ++p) finder.Insert(p);
    pos += match.length;
  }
}

std::uint32_t Adler32(const std::uint8_t* data, std::size_t length) {
  constexpr std::uint32_t kModulus = 65521;
  // 5552 bytes is the most that can be summed before b could pass 32 bits.
  constexpr std::size_t kRun = 5552;
  std::uint32_t a = 1, b = 0;
  while (length > 0) {
    std::size_t n = std::min(length, kRun);
    length -= n;
    for (; n > 0; --n) {
      a += *data++;
      b += a;
    }
    a %= kModulus;
    b %= kModulus;
  }
  return (b << 16) | a;
}

}  // namespace

Bytes CompactDeflate(const std::uint8_t* data, std::size_t length) {
  // CMF 0x78: deflate with a 32 KiB window. FLG 0xDA: level hint 3, no
  // dictionary, and check bits making 0x78DA a multiple of 31.
  Bytes out = {0x78, 0xDA};
  BitWriter bits(out);
  MatchFinder finder(data, length);
  std::vector<Token> tokens;
  std::size_t start = 0;
  do {
    const std::size_t size = std::min(kMaxBlock, length - start);
    const bool last = start + size == length;
    FindTokens(finder, data, start, start + size, tokens);
    std::size_t fixedBits = 3 + 7;  // header and end of block
    for (const Token& token : tokens) fixedBits += TokenBits(token);
    const std::size_t storedBits = 3 + (8 - (bits.Pending() + 3) % 8) % 8 + 32 + 8 * size;
    if (storedBits < fixedBits) {
      bits.Put(last ? 1 : 0, 3);  // BFINAL, BTYPE 00
      bits.Align();
      bits.Put(static_cast<std::uint32_t>(size), 16);
      bits.Put(static_cast<std::uint32_t>(size) ^ 0xFFFFu, 16);
      out.insert(out.end(), data + start, data + start + size);
    } else {
      bits.Put(last ? 3 : 2, 3);  // BFINAL, BTYPE 01
      for (const Token& token : tokens) PutToken(bits, token);
      bits.PutCode(FixedCode(256));
    }
    start += size;
  } while (start < length);
  bits.Align();
  const std::uint32_t adler = Adler32(data, length);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler >> shift));
  return out;
}

}  // namespace anz
