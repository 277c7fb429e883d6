// The small decompressor the uninstall data file is read with: it must read
// back every stream zlib writes, of every block kind, and judge every
// damaged or cut stream as zlib itself does (same output or the same
// refusal), so that a file one of them reads is never refused by the other.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "base/CompactDeflate.h"
#include "base/CompactInflate.h"
#include "base/Inflate.h"

namespace anz {
namespace {

constexpr std::size_t kNoLimit = std::size_t(1) << 30;

Bytes RandomBytes(std::size_t size, unsigned seed, unsigned alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng() % alphabet);
  return out;
}

Bytes Text(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i)
    text += "C:\\Program Files\\\xB2\xFA\xC6\xB7\\bin\\file" + std::to_string(i * 7919 % 1000) + ".dll\n";
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// One zlib stream of `data` at `level` with `strategy`: stored blocks at
// level 0, fixed codes with Z_FIXED, dynamic codes otherwise.
Bytes ZlibStream(const Bytes& data, int level, int strategy) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&zs, static_cast<uLong>(data.size())) + 64);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

struct Source {
  const char* name;
  Bytes data;
};

std::vector<Source> Sources() {
  return {{"empty", {}},
          {"one byte", {0x41}},
          {"text", Text(70000)},
          {"random", RandomBytes(40000, 1)},
          {"few symbols", RandomBytes(50000, 2, 3)},
          {"one repeated byte", Bytes(100000, 0x5A)}};
}

struct Writer {
  const char* name;
  int level;
  int strategy;
};

constexpr Writer kWriters[] = {{"stored", 0, Z_DEFAULT_STRATEGY}, {"fastest", 1, Z_DEFAULT_STRATEGY},
                               {"best", 9, Z_DEFAULT_STRATEGY},   {"fixed codes", 6, Z_FIXED},
                               {"Huffman only", 6, Z_HUFFMAN_ONLY}, {"run lengths", 6, Z_RLE}};

TEST(CompactInflate, ReadsBackEveryKindOfZlibStreamAndCompactDeflatesOwn) {
  for (const Source& source : Sources()) {
    std::vector<std::pair<std::string, Bytes>> streams;
    for (const Writer& writer : kWriters)
      streams.emplace_back(writer.name, ZlibStream(source.data, writer.level, writer.strategy));
    streams.emplace_back("CompactDeflate", CompactDeflate(source.data.data(), source.data.size()));
    for (const auto& [writer, stream] : streams) {
      Bytes out;
      const char* error = CompactInflate(stream.data(), stream.size(), kNoLimit, out);
      EXPECT_EQ(error, nullptr) << source.name << " by " << writer << ": " << error;
      EXPECT_TRUE(out == source.data) << source.name << " by " << writer << " reads back differently";
    }
  }
}

// zlib's verdict on a stream: its output, or that it refused it.
struct Verdict {
  bool refused;
  Bytes out;
};

Verdict ZlibVerdict(const Bytes& stream, std::size_t limit) {
  Verdict v;
  v.refused = InflateInto(stream.data(), stream.size(), limit, v.out) != nullptr;
  if (v.refused) v.out.clear();
  return v;
}

Verdict CompactVerdict(const Bytes& stream, std::size_t limit) {
  Verdict v;
  v.refused = CompactInflate(stream.data(), stream.size(), limit, v.out) != nullptr;
  if (v.refused) v.out.clear();
  return v;
}

void ExpectSameVerdict(const Bytes& stream, const std::string& what) {
  const Verdict zlib = ZlibVerdict(stream, kNoLimit), compact = CompactVerdict(stream, kNoLimit);
  ASSERT_EQ(compact.refused, zlib.refused) << what << (zlib.refused ? ": zlib refuses it" : ": zlib reads it");
  ASSERT_TRUE(compact.out == zlib.out) << what << ": the output differs from zlib's";
}

TEST(CompactInflate, JudgesEveryCutStreamAsZlibDoes) {
  const Bytes data = Text(3000);
  for (const Writer& writer : kWriters) {
    const Bytes stream = ZlibStream(data, writer.level, writer.strategy);
    for (std::size_t cut = 0; cut < stream.size(); ++cut)
      ExpectSameVerdict(Bytes(stream.begin(), stream.begin() + cut),
                        std::string(writer.name) + " cut to " + std::to_string(cut) + " bytes");
  }
}

// Flipped bits reach every part of a stream: the zlib header, block headers,
// the code-length code, the code lengths, the coded data and the check.
TEST(CompactInflate, JudgesEveryDamagedStreamAsZlibDoes) {
  std::mt19937 rng(7);
  const Bytes data = Text(2000);
  for (const Writer& writer : kWriters) {
    const Bytes stream = ZlibStream(data, writer.level, writer.strategy);
    for (std::size_t bit = 0; bit < stream.size() * 8; ++bit) {
      Bytes damaged = stream;
      damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      ExpectSameVerdict(damaged, std::string(writer.name) + " with bit " + std::to_string(bit) + " flipped");
    }
    for (int trial = 0; trial < 300; ++trial) {
      Bytes damaged = stream;
      for (int k = 0; k < 4; ++k) damaged[rng() % damaged.size()] = static_cast<std::uint8_t>(rng());
      ExpectSameVerdict(damaged, std::string(writer.name) + " with random bytes, trial " + std::to_string(trial));
    }
  }
}

// Deflate bits, packed from the least significant end; Huffman codes go
// most significant bit first.
class BitWriter {
 public:
  void Put(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) PutBit((value >> i) & 1);
  }
  void PutCode(std::uint32_t code, int count) {
    for (int i = count - 1; i >= 0; --i) PutBit((code >> i) & 1);
  }
  Bytes Finish(std::uint32_t adler) {
    Bytes out = {0x78, 0x01};
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler >> shift));
    return out;
  }

 private:
  void PutBit(std::uint32_t bit) {
    if (used_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (bit << (used_ % 8)));
    ++used_;
  }
  Bytes bytes_;
  int used_ = 0;
};

// A fixed-code block: the literal "ab", then a copy of 3 bytes from
// `distance` bytes back.
Bytes CopyFromBack(std::uint32_t distance, const Bytes& expected) {
  BitWriter bits;
  bits.Put(1, 1);  // the last block
  bits.Put(1, 2);  // fixed codes
  bits.PutCode(0x30 + 'a', 8);
  bits.PutCode(0x30 + 'b', 8);
  bits.PutCode(1, 7);  // length 3
  bits.PutCode(distance - 1, 5);  // distances 1..4 have no extra bits
  bits.PutCode(0, 7);  // end of block
  return bits.Finish(static_cast<std::uint32_t>(adler32(1, expected.data(), static_cast<uInt>(expected.size()))));
}

TEST(CompactInflate, ACopyReachesBackNoFurtherThanTheOutputSoFar) {
  const Bytes fromStart = {'a', 'b', 'a', 'b', 'a'};
  Bytes out;
  EXPECT_EQ(CompactInflate(CopyFromBack(2, fromStart).data(), CopyFromBack(2, fromStart).size(), kNoLimit, out),
            nullptr);
  EXPECT_TRUE(out == fromStart);
  const Bytes beforeStart = CopyFromBack(3, fromStart);
  EXPECT_STREQ(CompactInflate(beforeStart.data(), beforeStart.size(), kNoLimit, out), "compressed data is damaged");
  ExpectSameVerdict(beforeStart, "a copy from before the start");
}

TEST(CompactInflate, RefusesWhatIsNotAPlainStreamWithinItsLimit) {
  const Bytes data = Text(5000);
  const Bytes stream = ZlibStream(data, 9, Z_DEFAULT_STRATEGY);
  Bytes withDictionary = stream;
  const unsigned flags = 0xC0 | 0x20;  // best compression, a dictionary follows
  withDictionary[1] = static_cast<std::uint8_t>(flags + (31 - (stream[0] * 256 + flags) % 31) % 31);
  Bytes wrongCheck = stream;
  wrongCheck.back() ^= 1;
  Bytes withTrailingBytes = stream;
  withTrailingBytes.insert(withTrailingBytes.end(), {1, 2, 3});

  struct Case {
    const char* what;
    const Bytes& stream;
    std::size_t limit;
    const char* error;  // nullptr: reads back the data
  } cases[] = {
      {"a preset dictionary", withDictionary, kNoLimit, "compressed data needs a preset dictionary"},
      {"a wrong Adler-32", wrongCheck, kNoLimit, "compressed data is damaged"},
      {"output one byte past the limit", stream, data.size() - 1, "compressed data inflates past its limit"},
      {"output exactly at the limit", stream, data.size(), nullptr},
      {"bytes after the stream", withTrailingBytes, kNoLimit, nullptr},
      {"only the header", Bytes(stream.begin(), stream.begin() + 2), kNoLimit, "compressed data is truncated"},
  };
  for (const Case& c : cases) {
    Bytes out;
    const char* error = CompactInflate(c.stream.data(), c.stream.size(), c.limit, out);
    if (c.error == nullptr) {
      EXPECT_EQ(error, nullptr) << c.what;
      EXPECT_TRUE(out == data) << c.what;
    } else {
      EXPECT_STREQ(error ? error : "(none)", c.error) << c.what;
    }
  }
}

}  // namespace
}  // namespace anz
