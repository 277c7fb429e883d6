// Damaged configuration streams: truncations and bit flips of valid streams
// must either parse or be rejected with FormatError; never crash, hang or
// read past the buffer (the native-asan build checks the last).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "config/CompileInfo.h"
#include "unit/ConfigSamples.h"

namespace anz {
namespace {

struct Tally {
  std::size_t parsed = 0;
  std::size_t rejected = 0;
  std::size_t Total() const { return parsed + rejected; }
};

// Parses a copy in a buffer of exactly the stream's size, so that the
// sanitizer sees any read past its end; exercises the result when it parses.
void TryParse(const std::vector<std::uint8_t>& bytes, std::size_t size, Tally& tally) {
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size ? size : 1]);
  if (size) std::memcpy(exact.get(), bytes.data(), size);
  TCompileInfo info;
  try {
    info.ParseStream(exact.get(), size);
  } catch (const FormatError&) {
    ++tally.rejected;
    return;
  }
  ++tally.parsed;
  const std::vector<std::uint8_t> rewritten = info.WriteStream();
  TCompileInfo again;
  again.ParseStream(rewritten.data(), rewritten.size());  // what we write we can read
  EXPECT_EQ(again.WriteStream(), rewritten);
  TextList pages;
  info.GetEnabledPages(pages);
  (void)info.GetFilesTotalSize();
  (void)info.GetSupportFilesTotalSize();
  (void)info.GetComponentNames();
  (void)info.GetInstallSearchParms();
  (void)info.GetDefaultInstallPath([](const std::string&) { return std::string("X"); });
}

std::vector<std::vector<std::uint8_t>> Seeds() {
  TCompileInfo sectionsOnly;
  sectionsOnly.SectionItems() = test::MakeSampleConfig().SectionItems();
  TCompileInfo componentsOnly;
  componentsOnly.ComponentItems() = test::MakeSampleConfig().ComponentItems();
  return {test::MakeSampleConfig().WriteStream(), sectionsOnly.WriteStream(),
          componentsOnly.WriteStream(), TCompileInfo().WriteStream()};
}

TEST(ConfigMutation, TruncationsAndBitFlipsParseOrAreRejected) {
  Tally tally;
  std::mt19937 random(20240611);  // fixed: every run tries the same cases
  for (const std::vector<std::uint8_t>& seed : Seeds()) {
    // Every truncation.
    for (std::size_t length = 0; length <= seed.size(); ++length) TryParse(seed, length, tally);

    // Single bit flips over the whole header's list places and all of the body.
    for (std::size_t offset = 0; offset < seed.size(); ++offset) {
      if (offset >= 68 && offset < 836) continue;  // opaque and GUID fields: never interpreted
      for (int bit = 0; bit < 8; bit += 3) {
        std::vector<std::uint8_t> bytes = seed;
        bytes[offset] ^= static_cast<std::uint8_t>(1u << bit);
        TryParse(bytes, bytes.size(), tally);
      }
    }

    // Seeded random damage: several flips at once, or a 32-bit field
    // overwritten with an extreme value, sometimes also truncated.
    const std::int32_t extremes[] = {-1, 0x7FFFFFFF, INT32_MIN, 0x10000000,
                                     static_cast<std::int32_t>(seed.size()),
                                     static_cast<std::int32_t>(seed.size()) + 1};
    for (int round = 0; round < 1500; ++round) {
      std::vector<std::uint8_t> bytes = seed;
      std::uniform_int_distribution<std::size_t> anyOffset(0, bytes.size() - 1);
      if (round % 2 == 0) {
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < flips; ++i) bytes[anyOffset(random)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      } else {
        const std::size_t at = anyOffset(random) & ~std::size_t{3};
        if (at + 4 <= bytes.size()) {
          const std::int32_t value = extremes[random() % std::size(extremes)];
          std::memcpy(bytes.data() + at, &value, sizeof value);
        }
      }
      const std::size_t size = round % 5 == 0 ? anyOffset(random) : bytes.size();
      TryParse(bytes, size, tally);
    }
  }
  std::printf("configuration mutations: %zu cases, %zu parsed, %zu rejected\n", tally.Total(),
              tally.parsed, tally.rejected);
  EXPECT_GT(tally.parsed, 0u);
  EXPECT_GT(tally.rejected, 0u);
}

}  // namespace
}  // namespace anz
