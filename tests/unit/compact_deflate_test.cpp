// The small compressor Setup.exe writes the uninstall data file with: every
// stream must be one that zlib itself reads back exactly, and each kind of
// input must come out no larger than the matching and the stored fallback
// allow.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "base/CompactDeflate.h"
#include "base/Inflate.h"

namespace anz {
namespace {

Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Entries as an uninstall list holds them: a 4-byte length, a GBK path
// ("C:\Program Files\产品\bin\fileN.dll"), kind and flag bytes, then
// registry keys under 卸载. Cut to `size` bytes.
Bytes UninstallListBytes(std::size_t size) {
  const std::string product = "\xB2\xFA\xC6\xB7";    // 产品
  const std::string uninstall = "\xD0\xB6\xD4\xD8";  // 卸载
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    std::string path = "C:\\Program Files\\" + product + "\\bin\\file" + std::to_string(i) + ".dll";
    if (i % 7 == 0) path = "HKEY_LOCAL_MACHINE\\SOFTWARE\\" + product + "\\" + uninstall + "\\" + std::to_string(i);
    text += std::string{static_cast<char>(path.size()), 0, 0, 0} + path + std::string{0, 4, 1};
  }
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// `block`, then zeros, then `block` again starting `distance` bytes after it.
Bytes RepeatAt(const Bytes& block, std::size_t distance) {
  Bytes out(distance, 0);
  std::copy(block.begin(), block.end(), out.begin());
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

// Random history, then copies of every length 3..258 (each twice) from
// distances spread from 1 to 32768 about 25 % apart, each copy ended by a
// byte that differs from the one its source goes on with: matches that use
// every length and distance code, so a wrong base or extra-bit count in
// either table shows up as a stream that does not read back.
Bytes EveryLengthAndDistance() {
  std::vector<std::size_t> distances;
  for (std::size_t d = 1; d < 32768; d += d / 4 + 1) distances.push_back(d);
  distances.push_back(32768);
  Bytes out = RandomBytes(32768 + 258, 11);
  for (std::size_t i = 0; i < 2 * 256; ++i) {
    const std::size_t length = 3 + i % 256, from = out.size() - distances[i % distances.size()];
    for (std::size_t k = 0; k < length; ++k) out.push_back(out[from + k]);
    out.push_back(static_cast<std::uint8_t>(out[from + length] ^ 0x80));
  }
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct Case {
  const char* Name;
  Bytes Data;
  std::size_t MaxStream;  // the largest acceptable stream
  const char* Fault;      // what a larger one would mean
};

// Header, trailer and a stored block's own five bytes per 65535.
std::size_t StoredSize(std::size_t n) { return n + 6 + 5 * (n / 65535 + 1); }

std::vector<Case> Cases() {
  const Bytes block = RandomBytes(1024, 7);
  const Bytes random64k = RandomBytes(65535, 8);
  const Bytes text = UninstallListBytes(6000);
  return {
      {"empty", {}, 8, "more than header, one empty coded block and trailer"},
      {"one byte", {0x41}, 9, "a stored block where one coded literal is smaller"},
      {"two bytes", {0x41, 0xFF}, 10, "a stored block where two coded literals are smaller"},
      {"three equal bytes", {0x7A, 0x7A, 0x7A}, 11, "a stored block where three coded literals are smaller"},
      {"run of 100000 bytes", Bytes(100000, 0x20), 1000,
       "the run is not coded as matches of 258 at distance 1, overlapping themselves"},
      {"uninstall list 6000 bytes", text, text.size() * 40 / 100, "the text finds no matches"},
      {"every length and distance", EveryLengthAndDistance(), (32768 + 258) * 17 / 16 + 2 * 256 * 6,
       "the copies are not matched"},
      {"block repeated 32768 back", RepeatAt(block, 32768), 1024 + 512,
       "the repeat at the window's farthest distance is not matched"},
      {"block repeated 32769 back", RepeatAt(block, 32769), StoredSize(32769 + 1024),
       "beyond the window the repeat is data, not a match"},
      {"random 200 KiB", RandomBytes(200 * 1024, 9), StoredSize(200 * 1024),
       "incompressible blocks are coded instead of stored"},
      {"random 65535 bytes", random64k, StoredSize(65535), "not one full stored block"},
      {"random 65536 bytes", Concat({random64k, {0x5A}}), StoredSize(65536),
       "not a stored block of 65535 and one of a single byte"},
      {"uninstall list 65535 bytes", UninstallListBytes(65535), 65535 * 40 / 100,
       "the text finds no matches in one exactly full block"},
      {"uninstall list 65537 bytes", UninstallListBytes(65537), 65537 * 40 / 100,
       "the text finds no matches over two blocks"},
      // Block by block: coded text leaves bits pending before a stored block
      // of random bytes, then a coded block repeats the last 20000 of them.
      {"text, random, random repeated",
       Concat({UninstallListBytes(65535), random64k, Bytes(random64k.end() - 20000, random64k.end())}),
       65535 * 40 / 100 + StoredSize(65535) + 1000, "matches do not reach back into a stored block"},
  };
}

TEST(CompactDeflate, EveryInputIsOneZlibStreamThatReadsBackAndStaysWithinItsSize) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const Bytes stream = CompactDeflate(c.Data.data(), c.Data.size());
    ASSERT_GE(stream.size(), 2u + 2u + 4u) << "header, one block, trailer";

    // The header: deflate with a 32 KiB window, check bits right, no dictionary.
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0) << "header check bits";
    EXPECT_EQ(stream[1] & 0x20, 0) << "a preset dictionary is claimed";

    // The trailer: Adler-32 of the input, most significant byte first.
    const uLong adler = adler32(adler32(0, nullptr, 0), c.Data.data(), static_cast<uInt>(c.Data.size()));
    const std::size_t t = stream.size() - 4;
    EXPECT_EQ((uLong(stream[t]) << 24) | (uLong(stream[t + 1]) << 16) | (uLong(stream[t + 2]) << 8) | stream[t + 3],
              adler);

    // zlib reads it back: through our wrapper, and through zlib alone (which
    // also checks the trailer and refuses a distance beyond the window).
    Bytes inflated;
    EXPECT_NO_THROW(inflated = InflateBuffer(stream.data(), stream.size()));
    EXPECT_EQ(inflated, c.Data);
    Bytes back(c.Data.size() + 1);
    uLongf backLength = back.size();
    uLong streamLength = stream.size();
    EXPECT_EQ(uncompress2(back.data(), &backLength, stream.data(), &streamLength), Z_OK);
    back.resize(backLength);
    EXPECT_EQ(back, c.Data);
    EXPECT_EQ(streamLength, stream.size()) << "bytes after the trailer";

    EXPECT_LE(stream.size(), c.MaxStream) << c.Fault;
  }
}

}  // namespace
}  // namespace anz
