// The SHA-256 a signed media setup carries for "_Setup.dat" and each volume,
// and the digest itself: a wrong digest, or a layout read differently than
// written, makes every signed media setup refuse its own files (or accept
// changed ones).
#include <gtest/gtest.h>

#include <string>

#include "base/Errors.h"
#include "package/format/MediaDigests.h"

namespace anz {
namespace {

std::string Hex(const Sha256Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  return hex;
}

Sha256Digest DigestOf(const std::string& text) {
  return Sha256Of(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The FIPS 180-4 examples, and lengths around the 56- and 64-byte edges of
// the padding.
TEST(Sha256Digest, PaddingEdgesAndPiecewiseFeeding) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(DigestOf(c.input)), c.digest) << c.input.size() << " bytes";
  // Fed in uneven pieces, the same digest.
  Sha256 pieces;
  const std::string text(1000, 'q');
  for (std::size_t at = 0, step = 1; at < text.size(); at += step, step = step * 3 % 97 + 1)
    pieces.Update(reinterpret_cast<const std::uint8_t*>(text.data()) + at, std::min(step, text.size() - at));
  EXPECT_EQ(pieces.Finish(), DigestOf(text));
}

// Assembled by hand, so that reader and writer cannot agree on a wrong layout.
TEST(MediaDigests, LayoutIsCountThenSetupDatThenVolumesInOrder) {
  std::vector<std::uint8_t> bytes = {2, 0, 0, 0};
  for (std::uint8_t fill : {0xA0, 0xB1, 0xC2}) bytes.insert(bytes.end(), 32, fill);
  const MediaDigests digests = MediaDigests::Load(bytes.data(), bytes.size());
  Sha256Digest setupDat;
  setupDat.fill(0xA0);
  EXPECT_EQ(digests.SetupDat, setupDat);
  ASSERT_EQ(digests.Volumes.size(), 2u);
  EXPECT_EQ(digests.Volumes[0][31], 0xB1);
  EXPECT_EQ(digests.Volumes[1][0], 0xC2);
  EXPECT_EQ(digests.Save(), bytes);
}

TEST(MediaDigests, ASizeThatIsNotTheCountsIsDamage) {
  MediaDigests two;
  two.Volumes.resize(2);
  const std::vector<std::uint8_t> good = two.Save();
  ASSERT_EQ(good.size(), 4u + 3 * 32);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"count only", {0, 0, 0, 0}},
      {"one byte short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
      {"one byte more", [&] { auto b = good; b.push_back(0); return b; }()},
      {"a count that would wrap a 32-bit size", [&] { auto b = good; b[0] = b[1] = b[2] = b[3] = 0xFF; return b; }()},
  };
  for (const auto& c : cases) EXPECT_THROW(MediaDigests::Load(c.bytes.data(), c.bytes.size()), FormatError) << c.name;
}

TEST(MediaDigests, EachVolumeHasItsOwnDigestAndNoOther) {
  MediaDigests digests;
  digests.Volumes.resize(3);
  for (std::uint8_t i = 0; i < 3; ++i) digests.Volumes[i].fill(i + 1);
  EXPECT_EQ(digests.OfVolume(0), nullptr) << "volume numbers start at 1";
  for (std::uint32_t n = 1; n <= 3; ++n) {
    ASSERT_NE(digests.OfVolume(n), nullptr) << n;
    EXPECT_EQ((*digests.OfVolume(n))[0], n) << "volume " << n << " checked against another's digest";
  }
  EXPECT_EQ(digests.OfVolume(4), nullptr) << "a volume past the list has a digest";
  EXPECT_EQ(digests.OfVolume(0xFFFFFFFF), nullptr);
}

}  // namespace
}  // namespace anz
