// The table-less crc32() that Setup.exe links in place of zlib's: the same
// values as zlib for the standard check string, the empty and null inputs, a
// value continued over pieces, and every byte value.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

TEST(SmallCrc32, GivesZlibsValues) {
  const char* check = "123456789";
  const auto* bytes = reinterpret_cast<const Bytef*>(check);
  EXPECT_EQ(crc32(0, bytes, 9), 0xCBF43926ul) << "the standard check value";
  EXPECT_EQ(crc32(0, nullptr, 0), 0ul) << "a null buffer gives the initial value";
  EXPECT_EQ(crc32(0, bytes, 0), 0ul) << "an empty buffer changes nothing";
  EXPECT_EQ(crc32(crc32(0, bytes, 4), bytes + 4, 5), 0xCBF43926ul) << "continued over two pieces";
  std::vector<Bytef> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<Bytef>(i);
  EXPECT_EQ(crc32(0, all.data(), 256), 0x29058C73ul) << "bytes 0 to 255";
  const Bytef zeros[32] = {};
  EXPECT_EQ(crc32(0, zeros, 32), 0x190A55ADul) << "32 zero bytes";
}

}  // namespace
