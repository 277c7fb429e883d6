// Block encoding and decoding in the three compression modes, and the
// mode-2 block's refusal of damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "package/format/BlockCodec.h"
#include "base/ByteIo.h"
#include "package/format/Incompressible.h"
#include "package/format/LzmaBlock.h"
#include "base/Inflate.h"
#include "LzmaEnc.h"

namespace anz {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Text-like data: words from a small vocabulary, so every codec compresses it.
Bytes TextBytes(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {"安装", "setup ", "folder ", "文件 ", "registry\r\n", "the ", "产品名称 ", "0123 "};
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < size) text += kWords[rng() % 8];
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

struct Sample {
  const char* Name;
  Bytes Data;
};

std::vector<Sample> Samples() {
  return {
      {"empty", {}},
      {"one byte", {0x41}},
      {"random 100 KiB", RandomBytes(100 * 1024, 1)},
      {"text 300 KiB", TextBytes(300 * 1024, 2)},
      {"zeros 3 MiB", Bytes(3u << 20, 0)},
      {"text 5 MiB", TextBytes(5u << 20, 3)},
  };
}

const CompressMode kModes[] = {CompressMode::Stored, CompressMode::Zlib, CompressMode::Unpack};

// Fast LZMA settings keep the multi-MiB samples quick; the format is the same.
CodecOptions FastOptions() {
  CodecOptions options;
  options.lzmaLevel = 1;
  options.zlibLevel = 6;
  return options;
}

TEST(BlockCodec, EveryModeRoundTripsEverySample) {
  for (const Sample& sample : Samples()) {
    for (CompressMode mode : kModes) {
      SCOPED_TRACE(std::string(sample.Name) + ", mode " + std::to_string(int(mode)));
      CodecOptions options = sample.Data.size() > (1u << 20) ? FastOptions() : CodecOptions{};
      Bytes block = EncodeBlock(mode, sample.Data.data(), sample.Data.size(), options);
      EXPECT_EQ(DecodeBlock(mode, block.data(), block.size()), sample.Data);
    }
  }
}

TEST(BlockCodec, CompressingModesShrinkTextAndStoredKeepsItAsIs) {
  Bytes text = TextBytes(200 * 1024, 4);
  EXPECT_EQ(EncodeBlock(CompressMode::Stored, text.data(), text.size()), text);
  for (CompressMode mode : {CompressMode::Zlib, CompressMode::Unpack})
    EXPECT_LT(EncodeBlock(mode, text.data(), text.size()).size(), text.size() / 3) << int(mode);
  // Mode 1 is a plain zlib stream: zlib itself reads it.
  Bytes zlibBlock = EncodeBlock(CompressMode::Zlib, text.data(), text.size());
  EXPECT_EQ(InflateBuffer(zlibBlock.data(), zlibBlock.size()), text);
}

TEST(BlockCodec, ModeTwoBlockStartsWithItsHeader) {
  Bytes data = TextBytes(5000, 5);
  Bytes block = EncodeBlock(CompressMode::Unpack, data.data(), data.size());
  ASSERT_GT(block.size(), LzmaBlockHeader::kSize);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[1], 0x5D);  // lc=3, lp=0, pb=2
  std::uint64_t declared;
  std::memcpy(&declared, block.data() + 6, 8);
  EXPECT_EQ(declared, data.size());
  LzmaBlockHeader header = ReadLzmaBlockHeader(block.data(), block.size());
  EXPECT_EQ(header.DecodedSize, data.size());
}

// Random bytes grow under LZMA and decode literal by literal, the slowest
// case; the encoder stores them instead. Catches an encoder that keeps the
// grown stream, or a decoder that treats a stored block as LZMA.
TEST(BlockCodec, ModeTwoStoresWhatLzmaCannotShrink) {
  struct Case {
    const char* Name;
    Bytes Data;
    std::uint8_t Version;
  };
  const Case cases[] = {
      {"random", RandomBytes(100 * 1024, 11), LzmaBlockHeader::kStoredVersion},
      {"one byte", {0x41}, LzmaBlockHeader::kStoredVersion},
      {"text", TextBytes(100 * 1024, 12), LzmaBlockHeader::kVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes block = EncodeBlock(CompressMode::Unpack, c.Data.data(), c.Data.size());
    ASSERT_GE(block.size(), LzmaBlockHeader::kSize);
    EXPECT_EQ(block[0], c.Version);
    if (c.Version == LzmaBlockHeader::kStoredVersion) {
      EXPECT_EQ(block.size(), LzmaBlockHeader::kSize + c.Data.size());
      EXPECT_TRUE(std::equal(c.Data.begin(), c.Data.end(), block.begin() + LzmaBlockHeader::kSize));
    } else {
      EXPECT_LT(block.size(), c.Data.size());
    }
    EXPECT_EQ(ReadLzmaBlockHeader(block.data(), block.size()).DecodedSize, c.Data.size());
    EXPECT_EQ(DecodeBlock(CompressMode::Unpack, block.data(), block.size()), c.Data);
    Bytes out(c.Data.size());
    DecodeLzmaBlockInto(block.data(), block.size(), out.data(), out.size());
    EXPECT_EQ(out, c.Data);
  }
}

// The size of the LZMA stream of `data` at level 1 with the builder's 8 MiB
// dictionary, without the builder's choices around it.
std::size_t RawLzmaSize(const Bytes& data) {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 1;
  props.dictSize = 1u << 23;
  Bytes out(data.size() + data.size() / 16 + 1024);
  SizeT size = out.size();
  Byte properties[LZMA_PROPS_SIZE];
  SizeT propertiesSize = LZMA_PROPS_SIZE;
  ISzAlloc alloc = {[](void*, size_t n) { return std::malloc(n); }, [](void*, void* p) { std::free(p); }};
  EXPECT_EQ(LzmaEncode(out.data(), &size, data.data(), data.size(), &props, properties, &propertiesSize, 0,
                       nullptr, &alloc, &alloc),
            SZ_OK);
  return size;
}

// The quick look before encoding stores a block without running LZMA. A
// probe that calls compressible data incompressible makes packages larger
// (repeats of random data, seven-bit bytes, a far repeat its table forgot);
// one that never fires spends the encoder's time on random data.
TEST(IncompressibleProbe, SkipsTheEncoderOnlyWhereLzmaSavesNothing) {
  auto concat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  const Bytes piece = RandomBytes(256 * 1024, 21);
  Bytes sevenBits = RandomBytes(512 * 1024, 22);
  for (auto& b : sevenBits) b &= 0x7F;
  const Bytes text = TextBytes(2u << 20, 23);
  struct Case {
    const char* Name;
    Bytes Data;
    bool Incompressible;
  };
  const Case cases[] = {
      {"random 1 MiB", RandomBytes(1u << 20, 24), true},
      {"deflated text", DeflateBuffer(text.data(), text.size(), 9), true},
      {"random 64 KiB, the smallest block probed", RandomBytes(64 * 1024, 25), true},
      {"random 60 KiB, left to the encoder", RandomBytes(60 * 1024, 26), false},
      {"random 256 KiB twice", concat({piece, piece}), false},
      {"random 256 KiB again 3 MiB later", concat({piece, RandomBytes(3u << 20, 27), piece}), false},
      {"random with 64 KiB of zeros", concat({RandomBytes(1u << 20, 28), Bytes(64 * 1024, 0), RandomBytes(1u << 20, 29)}),
       false},
      {"random seven-bit bytes", sevenBits, false},
      {"text", TextBytes(1u << 20, 30), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(LooksIncompressible(c.Data.data(), c.Data.size()), c.Incompressible);
    // What LZMA really saves agrees: under half a percent where the probe
    // skips it, more where it does not (the small block aside).
    const double saving = 1 - double(RawLzmaSize(c.Data)) / double(c.Data.size());
    if (c.Incompressible) {
      EXPECT_LT(saving, 0.005);
    } else if (c.Data.size() > 64 * 1024) {
      EXPECT_GT(saving, 0.005);
    }
    Bytes block = EncodeBlock(CompressMode::Unpack, c.Data.data(), c.Data.size(), FastOptions());
    if (c.Incompressible) {
      EXPECT_EQ(block[0], LzmaBlockHeader::kStoredVersion);
    }
    EXPECT_EQ(DecodeBlock(CompressMode::Unpack, block.data(), block.size()), c.Data);
  }
}

// A stored block's bytes must be exactly as many as it declares.
TEST(BlockCodec, DamagedStoredBlocksThrow) {
  Bytes data = RandomBytes(4000, 13);
  Bytes stored = EncodeBlock(CompressMode::Unpack, data.data(), data.size());
  ASSERT_EQ(stored[0], LzmaBlockHeader::kStoredVersion);
  auto cut = [](Bytes b, std::size_t keep) { b.resize(keep); return b; };
  auto append = [](Bytes b) { b.push_back(7); return b; };
  auto setSize = [](Bytes b, std::uint64_t size) { std::memcpy(b.data() + 6, &size, 8); return b; };
  auto setVersion = [](Bytes b, std::uint8_t v) { b[0] = v; return b; };
  const Sample cases[] = {
      {"a byte missing", cut(stored, stored.size() - 1)},
      {"header only", cut(stored, LzmaBlockHeader::kSize)},
      {"a byte too many", append(stored)},
      {"declared size too large", setSize(stored, data.size() + 1)},
      {"declared size too small", setSize(stored, data.size() - 1)},
      {"declared size over the limit", setSize(stored, std::uint64_t(1) << 40)},
      {"unknown version 2", setVersion(stored, 2)},
  };
  for (const Sample& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_THROW(DecodeBlock(CompressMode::Unpack, c.Data.data(), c.Data.size()), FormatError);
    std::uint64_t declared;
    std::memcpy(&declared, c.Data.data() + 6, 8);
    if (declared > (1u << 20)) continue;  // DecodeLzmaBlockInto needs a buffer of that size
    Bytes out(declared);
    EXPECT_THROW(DecodeLzmaBlockInto(c.Data.data(), c.Data.size(), out.data(), out.size()), FormatError);
  }
}

TEST(BlockCodec, FileBlocksDecodeEachOnItsOwn) {
  Bytes data = TextBytes(5u << 20, 6);
  data.insert(data.end(), 12345, 0x7F);  // the last block is a partial one
  const std::size_t blockSize = 1u << 20;
  for (CompressMode mode : kModes) {
    SCOPED_TRACE(int(mode));
    auto blocks = EncodeFileBlocks(mode, data.data(), data.size(), blockSize, FastOptions());
    ASSERT_EQ(blocks.size(), 6u);
    Bytes joined;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      Bytes decoded = DecodeBlock(mode, blocks[i].data(), blocks[i].size());
      EXPECT_EQ(decoded.size(), i + 1 < blocks.size() ? blockSize : 12345 + (5u << 20) - 5 * blockSize);
      joined.insert(joined.end(), decoded.begin(), decoded.end());
    }
    EXPECT_EQ(joined, data);
  }
}

TEST(BlockCodec, FileBlocksEdgeSizes) {
  Bytes data = TextBytes(3000, 7);
  EXPECT_TRUE(EncodeFileBlocks(CompressMode::Zlib, data.data(), 0, 1000).empty());
  EXPECT_EQ(EncodeFileBlocks(CompressMode::Stored, data.data(), 3000, 1000).size(), 3u);
  EXPECT_EQ(EncodeFileBlocks(CompressMode::Stored, data.data(), 3001 - 1, 3000).size(), 1u);
  auto single = EncodeFileBlocks(CompressMode::Stored, data.data(), 3000, 1);
  ASSERT_EQ(single.size(), 3000u);
  EXPECT_EQ(single[2999], Bytes{data[2999]});
  EXPECT_THROW(EncodeFileBlocks(CompressMode::Stored, data.data(), 3000, 0), std::invalid_argument);
}

TEST(BlockCodec, UnknownModeIsRefused) {
  Bytes data{1, 2, 3};
  EXPECT_THROW(DecodeBlock(static_cast<CompressMode>(3), data.data(), data.size()), FormatError);
  EXPECT_THROW(EncodeBlock(static_cast<CompressMode>(7), data.data(), data.size()), FormatError);
}

// Each case damages a valid block of one mode; decoding must throw the
// mode's error type, never return wrong bytes or crash.
TEST(BlockCodec, DamagedBlocksThrow) {
  Bytes data = TextBytes(64 * 1024, 8);
  Bytes zlibBlock = EncodeBlock(CompressMode::Zlib, data.data(), data.size());
  Bytes lzmaBlock = EncodeBlock(CompressMode::Unpack, data.data(), data.size());
  auto cut = [](Bytes b, std::size_t keep) { b.resize(keep); return b; };
  auto flip = [](Bytes b, std::size_t at) { b[at] ^= 0xFF; return b; };
  auto append = [](Bytes b) { b.insert(b.end(), {1, 2, 3, 4}); return b; };
  auto setSize = [](Bytes b, std::uint64_t size) { std::memcpy(b.data() + 6, &size, 8); return b; };

  struct Case {
    const char* Name;
    Bytes Block;
  };
  const Case zlibCases[] = {
      {"truncated", cut(zlibBlock, zlibBlock.size() / 2)},
      {"bad header", flip(zlibBlock, 0)},
      {"bad checksum", flip(zlibBlock, zlibBlock.size() - 1)},
      {"empty", {}},
  };
  for (const Case& c : zlibCases) {
    SCOPED_TRACE(c.Name);
    EXPECT_THROW(DecodeBlock(CompressMode::Zlib, c.Block.data(), c.Block.size()), InflateError);
  }
  const Case lzmaCases[] = {
      {"empty", {}},
      {"header only half there", cut(lzmaBlock, 9)},
      {"truncated stream", cut(lzmaBlock, lzmaBlock.size() / 2)},
      {"unknown version", flip(lzmaBlock, 0)},
      {"invalid properties", flip(lzmaBlock, 1)},
      {"first range-coder byte not zero", flip(lzmaBlock, LzmaBlockHeader::kSize)},
      {"bytes left over", append(lzmaBlock)},
      {"declared size too small", setSize(lzmaBlock, data.size() - 1)},
      {"declared size too large", setSize(lzmaBlock, data.size() + 1)},
  };
  for (const Case& c : lzmaCases) {
    SCOPED_TRACE(c.Name);
    EXPECT_THROW(DecodeBlock(CompressMode::Unpack, c.Block.data(), c.Block.size()), FormatError);
    Bytes out(data.size());
    if (c.Block.size() >= LzmaBlockHeader::kSize) {
      std::uint64_t declared;
      std::memcpy(&declared, c.Block.data() + 6, 8);
      out.resize(declared);
    }
    EXPECT_THROW(DecodeLzmaBlockInto(c.Block.data(), c.Block.size(), out.data(), out.size()), FormatError);
  }
}

TEST(BlockCodec, DamageInsideTheStreamIsDetected) {
  // Flipping single bytes anywhere in the stream must either throw or, by
  // chance, still decode to the declared size; it never yields a different
  // size and never reads or writes out of bounds (the sanitizer build checks).
  Bytes data = TextBytes(20000, 9);
  Bytes block = EncodeBlock(CompressMode::Unpack, data.data(), data.size());
  int detected = 0;
  for (std::size_t at = LzmaBlockHeader::kSize + 1; at < block.size(); at += 7) {
    Bytes damaged = block;
    damaged[at] ^= 0x55;
    try {
      EXPECT_EQ(DecodeBlock(CompressMode::Unpack, damaged.data(), damaged.size()).size(), data.size());
    } catch (const FormatError&) {
      ++detected;
    }
  }
  EXPECT_GT(detected, 0);
}

TEST(BlockCodec, AbsurdDeclaredSizeThrowsWithoutAllocating) {
  Bytes data = TextBytes(1000, 10);
  Bytes block = EncodeBlock(CompressMode::Unpack, data.data(), data.size());
  for (std::uint64_t size : {std::uint64_t(1) << 62, ~std::uint64_t(0), std::uint64_t(1) << 31}) {
    std::memcpy(block.data() + 6, &size, 8);
    try {
      DecodeBlock(CompressMode::Unpack, block.data(), block.size());
      ADD_FAILURE() << "decoded a block declaring " << size << " bytes";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find("over the limit"), std::string::npos) << e.what();
    }
  }
  // Under the limit but false: the output grows only as far as the data
  // decodes, then the shortfall is reported.
  std::uint64_t size = 900u << 20;
  std::memcpy(block.data() + 6, &size, 8);
  try {
    DecodeBlock(CompressMode::Unpack, block.data(), block.size());
    ADD_FAILURE() << "decoded a block with a false size";
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find("ends after 1000 of"), std::string::npos) << e.what();
  }
}

TEST(BlockCodec, MaxOutputBoundsEveryMode) {
  Bytes data = TextBytes(10000, 11);
  EXPECT_EQ(DecodeBlock(CompressMode::Stored, data.data(), data.size(), data.size()).size(), data.size());
  EXPECT_THROW(DecodeBlock(CompressMode::Stored, data.data(), data.size(), data.size() - 1), FormatError);
  Bytes zlibBlock = EncodeBlock(CompressMode::Zlib, data.data(), data.size());
  EXPECT_THROW(DecodeBlock(CompressMode::Zlib, zlibBlock.data(), zlibBlock.size(), 9999), InflateError);
  Bytes lzmaBlock = EncodeBlock(CompressMode::Unpack, data.data(), data.size());
  EXPECT_THROW(DecodeBlock(CompressMode::Unpack, lzmaBlock.data(), lzmaBlock.size(), 9999), FormatError);
  EXPECT_EQ(DecodeBlock(CompressMode::Unpack, lzmaBlock.data(), lzmaBlock.size(), 10000), data);
}

TEST(BlockCodec, DecodeIntoRequiresTheExactSize) {
  Bytes data = TextBytes(4096, 12);
  Bytes block = EncodeBlock(CompressMode::Unpack, data.data(), data.size());
  Bytes out(data.size());
  DecodeLzmaBlockInto(block.data(), block.size(), out.data(), out.size());
  EXPECT_EQ(out, data);
  Bytes bigger(data.size() + 1);
  EXPECT_THROW(DecodeLzmaBlockInto(block.data(), block.size(), bigger.data(), bigger.size()), FormatError);
}

}  // namespace
}  // namespace anz
