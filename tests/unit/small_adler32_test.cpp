// The plain adler32() that Setup.exe links in place of zlib's (this test
// program links it too, so the calls below reach it): zlib's values for a
// known text, the empty and null inputs, a value continued over pieces, and
// bytes of 0xFF in runs that end just past the stretch after which the sums
// are reduced, where a sum that overflowed would show.
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace {

TEST(SmallAdler32, GivesZlibsValues) {
  const auto* text = reinterpret_cast<const Bytef*>("Wikipedia");
  EXPECT_EQ(adler32(1, text, 9), 0x11E60398ul) << "a known text";
  EXPECT_EQ(adler32(1, nullptr, 0), 1ul) << "a null buffer gives the initial value";
  EXPECT_EQ(adler32(1, text, 0), 1ul) << "an empty buffer changes nothing";
  EXPECT_EQ(adler32(adler32(1, text, 4), text + 4, 5), 0x11E60398ul) << "continued over two pieces";
  std::vector<Bytef> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<Bytef>(i);
  EXPECT_EQ(adler32(1, all.data(), 256), 0xADF67F81ul) << "bytes 0 to 255";
  const std::vector<Bytef> ones(5552 * 3 + 7, 0xFF);
  EXPECT_EQ(adler32(1, ones.data(), 5553), 0x8E299C8Bul) << "one stretch of 0xFF and a byte";
  EXPECT_EQ(adler32(1, ones.data(), static_cast<uInt>(ones.size())), 0x08B5D9AAul) << "three stretches and 7 bytes";
}

}  // namespace
