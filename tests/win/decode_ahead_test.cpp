// Blocks decoded ahead on worker threads: handed over in order with the
// bytes decoding them in place gives, chunks the writer passes over
// dropped, a damaged block's error raised where that block comes, and what
// the look-ahead cannot read left to the writer from the right block.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "base/ByteSource.h"
#include "base/Inflate.h"
#include "package/DecodeAhead.h"
#include "package/ZipDll.h"
#include "package/format/BlockCodec.h"
#include "package/format/ChunkBlocks.h"
#include "platform/System.h"
#include "text/GbkText.h"
#include "win/TestSupport.h"

namespace anz {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string BesideThisProgram(const char* name) { return JoinPath(FolderOf(ModulePath()), name); }

// Compressible, and different from one block to the next.
Bytes BlockData(std::size_t size, unsigned seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i / (seed % 7 + 1) + seed * 13) % 61);
  return b;
}

// A container of chunks, each a run of framed blocks, and what each block
// decodes to.
struct Container {
  Bytes bytes = Bytes(16, 0xEE);  // bytes no chunk points at
  std::vector<ChunkSpan> chunks;
  std::vector<std::vector<Bytes>> decoded;  // per chunk, per block
  std::vector<std::vector<Bytes>> encoded;

  void AddChunk(CompressMode mode, std::vector<Bytes> blocks) {
    ChunkSpan span{static_cast<std::uint32_t>(bytes.size()), 0};
    std::vector<Bytes> encodedBlocks;
    for (const Bytes& block : blocks) {
      encodedBlocks.push_back(EncodeBlock(mode, block.data(), block.size()));
      AppendFramedBlock(bytes, encodedBlocks.back());
    }
    span.Length = static_cast<std::uint32_t>(bytes.size()) - span.Offset;
    chunks.push_back(span);
    decoded.push_back(std::move(blocks));
    encoded.push_back(std::move(encodedBlocks));
  }
  // The position of block `block` of chunk `chunk` in the container.
  std::size_t BlockStart(std::size_t chunk, std::size_t block) const {
    std::size_t at = chunks[chunk].Offset;
    for (std::size_t i = 0; i < block; ++i) at += 4 + encoded[chunk][i].size();
    return at;
  }
};

// Seven chunks of one to five blocks, large enough for the workers (40 KB)
// or small enough for the writer (3 KB), and one empty chunk.
Container MakeContainer(CompressMode mode) {
  Container c;
  unsigned seed = 1;
  for (std::size_t blocks : {3u, 1u, 5u, 0u, 2u, 4u, 1u, 5u}) {
    std::vector<Bytes> chunk;
    for (std::size_t i = 0; i < blocks; ++i, ++seed) chunk.push_back(BlockData(seed % 3 ? 40000 : 3000, seed));
    c.AddChunk(mode, chunk);
  }
  return c;
}

class DecodeAheadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(zip_.LoadUnpackLibrary(BesideThisProgram("unpack.dll"))); }

  std::unique_ptr<DecodeAhead> Start(const ByteSource& source, CompressMode mode, const Container& c,
                                     int workers, std::size_t smallBlock = DecodeAhead::kSmallBlock,
                                     std::size_t largeBlock = DecodeAhead::kLargeBlock) {
    UnMxZipBuffProc unpack = mode == CompressMode::Unpack ? zip_.UnpackProc(codec_) : nullptr;
    return std::make_unique<DecodeAhead>(source, static_cast<std::uint8_t>(mode), unpack, codec_, c.chunks,
                                         workers, smallBlock, largeBlock);
  }

  // The blocks Take hands over for one chunk, and what it returns.
  struct Taken {
    bool whole = false;
    std::uint64_t from = 0;
    std::vector<Bytes> blocks;
  };
  static Taken TakeChunk(DecodeAhead& ahead, const ChunkSpan& chunk) {
    Taken taken;
    taken.whole = ahead.Take(chunk, [&](const std::uint8_t* data, std::size_t size) {
      taken.blocks.emplace_back(data, data + size);
    }, taken.from);
    return taken;
  }

  // The error decoding `block` in place raises, as the writer would.
  std::string InlineError(CompressMode mode, const Bytes& block) {
    try {
      if (mode == CompressMode::Zlib)
        InflateBuffer(block.data(), block.size());
      else
        zip_.UnpackBuffer(block.data(), static_cast<std::uint32_t>(block.size()), codec_,
                          [](const std::uint8_t*, std::size_t) {});
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<decoded>";
  }

  TZipDLL zip_;
  const std::string codec_ = BesideThisProgram("codec.dll");
};

// Catches blocks handed over out of order, lost, doubled or decoded wrong,
// by the workers or by the writer, with one worker or several.
TEST_F(DecodeAheadTest, HandsEveryBlockOverInOrderWithItsDecodedBytes) {
  struct Case {
    CompressMode mode;
    int workers;
    std::size_t smallBlock;
  } const cases[] = {
      {CompressMode::Zlib, 1, DecodeAhead::kSmallBlock}, {CompressMode::Zlib, 3, 0},
      {CompressMode::Zlib, 2, std::size_t(1) << 20},     {CompressMode::Unpack, 1, DecodeAhead::kSmallBlock},
      {CompressMode::Unpack, 3, 0},                      {CompressMode::Unpack, 2, std::size_t(1) << 20},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("mode " + std::to_string(int(test.mode)) + ", " + std::to_string(test.workers) +
                 " workers, small below " + std::to_string(test.smallBlock));
    const Container c = MakeContainer(test.mode);
    MemorySource source(c.bytes);
    auto ahead = Start(source, test.mode, c, test.workers, test.smallBlock);
    ASSERT_TRUE(ahead->Running());
    std::uint64_t blocks = 0;
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
      const Taken taken = TakeChunk(*ahead, c.chunks[i]);
      EXPECT_TRUE(taken.whole) << "chunk " << i;
      EXPECT_EQ(taken.blocks, c.decoded[i]) << "chunk " << i;
      blocks += c.decoded[i].size();
    }
    EXPECT_EQ(ahead->BlocksTaken(), blocks);
  }
}

// Bytes that do not compress.
Bytes NoiseData(std::size_t size, std::uint32_t seed) {
  Bytes b(size);
  for (std::uint8_t& byte : b) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return b;
}

// The slots hold at most the large-block bound each, decoded: a block
// that decodes past it (known from a mode-2 header, found by inflating in
// mode 1) comes out whole and right from the writer, and a block whose
// input is past it is left to the writer from its own start. Holding such
// blocks in the slots is what let four workers take a 32-bit process's
// address space.
TEST_F(DecodeAheadTest, LargeBlocksAreTheWritersAndComeOutWhole) {
  const std::size_t bound = 20000;
  for (CompressMode mode : {CompressMode::Zlib, CompressMode::Unpack}) {
    SCOPED_TRACE("mode " + std::to_string(int(mode)));
    Container c;
    c.AddChunk(mode, {BlockData(40000, 1), BlockData(15000, 2), BlockData(90000, 3)});  // decode past it
    c.AddChunk(mode, {BlockData(5000, 4), NoiseData(30000, 5), BlockData(5000, 6)});   // input past it
    c.AddChunk(mode, {BlockData(19000, 7)});
    ASSERT_GT(c.encoded[1][1].size(), bound);
    ASSERT_LT(c.encoded[0][2].size(), bound);
    MemorySource source(c.bytes);
    auto ahead = Start(source, mode, c, 2, 0, bound);
    Taken taken = TakeChunk(*ahead, c.chunks[0]);
    EXPECT_TRUE(taken.whole);
    EXPECT_EQ(taken.blocks, c.decoded[0]);
    taken = TakeChunk(*ahead, c.chunks[1]);
    EXPECT_FALSE(taken.whole);
    EXPECT_EQ(taken.from, c.BlockStart(1, 1));
    EXPECT_EQ(taken.blocks, std::vector<Bytes>{c.decoded[1][0]});
    taken = TakeChunk(*ahead, c.chunks[2]);
    EXPECT_TRUE(taken.whole);
    EXPECT_EQ(taken.blocks, c.decoded[2]);
  }
}

// Mode 1's room follows the largest block decoded so far: a block that
// decodes to more than any before it (a file's short last block, then a
// whole one) must still come out whole, from the writer (which streams it
// in pieces).
TEST_F(DecodeAheadTest, AZlibBlockLargerThanAnyBeforeComesOutWhole) {
  auto joined = [](const std::vector<Bytes>& blocks) {
    Bytes all;
    for (const Bytes& block : blocks) all.insert(all.end(), block.begin(), block.end());
    return all;
  };
  Container c;
  c.AddChunk(CompressMode::Zlib, {NoiseData(300000, 1)});
  c.AddChunk(CompressMode::Zlib, {NoiseData(700000, 2), NoiseData(300000, 3)});
  c.AddChunk(CompressMode::Zlib, {NoiseData(900000, 4)});
  MemorySource source(c.bytes);
  auto ahead = Start(source, CompressMode::Zlib, c, 2, 0);
  for (std::size_t i = 0; i < c.chunks.size(); ++i) {
    const Taken taken = TakeChunk(*ahead, c.chunks[i]);
    EXPECT_TRUE(taken.whole) << "chunk " << i;
    EXPECT_TRUE(joined(taken.blocks) == joined(c.decoded[i])) << "chunk " << i;
  }
}

// The writer skips files (present, busy): their chunks, decoded or not,
// must not come out in place of the next one asked for.
TEST_F(DecodeAheadTest, ChunksTheWriterPassesOverAreDropped) {
  for (CompressMode mode : {CompressMode::Zlib, CompressMode::Unpack}) {
    SCOPED_TRACE(int(mode));
    const Container c = MakeContainer(mode);
    MemorySource source(c.bytes);
    auto ahead = Start(source, mode, c, 2);
    for (std::size_t i : {2u, 5u, 7u}) {
      const Taken taken = TakeChunk(*ahead, c.chunks[i]);
      EXPECT_TRUE(taken.whole) << "chunk " << i;
      EXPECT_EQ(taken.blocks, c.decoded[i]) << "chunk " << i;
    }
  }
}

// A damaged block in the middle: the blocks before it are handed over, then
// the same error as decoding it in place, and nothing of it or after it.
// Catches an error raised early (when the worker meets it), lost (the block
// written empty) or told differently.
TEST_F(DecodeAheadTest, ADamagedBlockRaisesTheInPlaceErrorAfterTheBlocksBeforeIt) {
  for (CompressMode mode : {CompressMode::Zlib, CompressMode::Unpack}) {
    SCOPED_TRACE(int(mode));
    Container c = MakeContainer(mode);
    // Chunk 2, block 2 of 5: the zlib stream scrambled, the mode-2 block's
    // stream cut short inside its data.
    Bytes& damaged = c.encoded[2][2];
    const std::size_t at = c.BlockStart(2, 2) + 4;
    for (std::size_t i = mode == CompressMode::Zlib ? 2 : 14; i < damaged.size(); i += 3) {
      damaged[i] ^= 0x5A;
      c.bytes[at + i] ^= 0x5A;
    }
    const std::string expected = InlineError(mode, damaged);
    ASSERT_NE(expected, "<decoded>");
    MemorySource source(c.bytes);
    auto ahead = Start(source, mode, c, 2);
    EXPECT_EQ(TakeChunk(*ahead, c.chunks[0]).blocks, c.decoded[0]);
    EXPECT_EQ(TakeChunk(*ahead, c.chunks[1]).blocks, c.decoded[1]);
    std::vector<Bytes> handed;
    std::uint64_t from = 0;
    try {
      ahead->Take(c.chunks[2], [&](const std::uint8_t* data, std::size_t size) { handed.emplace_back(data, data + size); },
                  from);
      ADD_FAILURE() << "the damaged block went through";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_EQ(handed, std::vector<Bytes>(c.decoded[2].begin(), c.decoded[2].begin() + 2));
  }
}

// What the look-ahead cannot read (a block running past the container, a
// chunk outside it) is the writer's to read, from the first block not
// handed over, so that it meets the error with its own message; the chunks
// after it still come decoded. Catches blocks skipped or handed over twice
// at the hand-over, and a look-ahead that stays stalled.
TEST_F(DecodeAheadTest, WhatCannotBeReadAheadIsLeftToTheWriterFromItsBlock) {
  const CompressMode mode = CompressMode::Zlib;
  Container c = MakeContainer(mode);
  // Chunk 2's third block claims more bytes than the container holds.
  const std::size_t prefix = c.BlockStart(2, 2);
  const std::uint32_t huge = 0x7FFFFFF0;
  for (int i = 0; i < 4; ++i) c.bytes[prefix + i] = static_cast<std::uint8_t>(huge >> (8 * i));
  // Chunk 5 is said to lie past the end.
  c.chunks[5].Offset = static_cast<std::uint32_t>(c.bytes.size()) + 100;
  MemorySource source(c.bytes);
  auto ahead = Start(source, mode, c, 2, 0);

  Taken taken = TakeChunk(*ahead, c.chunks[2]);
  EXPECT_FALSE(taken.whole);
  EXPECT_EQ(taken.from, prefix);
  EXPECT_EQ(taken.blocks, std::vector<Bytes>(c.decoded[2].begin(), c.decoded[2].begin() + 2));
  taken = TakeChunk(*ahead, c.chunks[4]);
  EXPECT_TRUE(taken.whole);
  EXPECT_EQ(taken.blocks, c.decoded[4]);
  taken = TakeChunk(*ahead, c.chunks[5]);
  EXPECT_FALSE(taken.whole);
  EXPECT_EQ(taken.from, c.chunks[5].Offset);
  EXPECT_TRUE(taken.blocks.empty());
  taken = TakeChunk(*ahead, c.chunks[6]);
  EXPECT_TRUE(taken.whole);
  EXPECT_EQ(taken.blocks, c.decoded[6]);
}

// A chunk the plan does not hold is the writer's whole, and so is every
// later one: a search of the plan at each request would cost the square of
// the file count.
TEST_F(DecodeAheadTest, AChunkOffThePlanLeavesTheRestToTheWriter) {
  const Container c = MakeContainer(CompressMode::Zlib);
  MemorySource source(c.bytes);
  auto ahead = Start(source, CompressMode::Zlib, c, 2);
  EXPECT_TRUE(TakeChunk(*ahead, c.chunks[3]).whole);
  Taken taken = TakeChunk(*ahead, c.chunks[1]);  // behind the plan's position
  EXPECT_FALSE(taken.whole);
  EXPECT_EQ(taken.from, c.chunks[1].Offset);
  EXPECT_TRUE(taken.blocks.empty());
  taken = TakeChunk(*ahead, c.chunks[4]);
  EXPECT_FALSE(taken.whole);
  EXPECT_TRUE(taken.blocks.empty());
}

// A worker count capped below the machine's processors (it was four) or
// one that leaves the writer without a processor of its own.
TEST(DecodeAheadStart, OneWorkerPerProcessorBesidesTheWriters) {
  const struct {
    unsigned processors;
    int workers;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {8, 7}, {15, 14}, {64, 63}, {65, 64}, {200, 64}};
  for (const auto& test : cases)
    EXPECT_EQ(DecodeAhead::WorkersFor(test.processors), test.workers) << test.processors << " processors";
  EXPECT_GE(DecodeAhead::WorkersForThisMachine(), 0);
}

// The real decoder, seen from the workers: how many decode at once, and,
// for the message test, a block held back until the writer's thread
// dispatches a message.
UnMxZipBuffProc g_unpack = nullptr;
LONG g_decoding = 0;
LONG g_mostDecoding = 0;
HANDLE g_release = nullptr;  // set: the held block may decode
DWORD g_writer = 0;          // the writer's thread, which is never held
DWORD g_heldOn = 0;          // the worker that decoded the held block
HANDLE g_workerStarted = nullptr;

int ANZ_STDCALL CountingUnpack(const std::uint8_t* input, std::uint32_t length, std::uint8_t** output,
                               std::uint32_t* outputLength, const char* codec) {
  const LONG now = InterlockedIncrement(&g_decoding);
  for (LONG most = g_mostDecoding; now > most; most = g_mostDecoding)
    InterlockedCompareExchange(&g_mostDecoding, now, most);
  Sleep(30);
  const int status = g_unpack(input, length, output, outputLength, codec);
  InterlockedDecrement(&g_decoding);
  return status;
}

int ANZ_STDCALL HeldUnpack(const std::uint8_t* input, std::uint32_t length, std::uint8_t** output,
                           std::uint32_t* outputLength, const char* codec) {
  if (GetCurrentThreadId() == g_writer) {
    WaitForSingleObject(g_workerStarted, 2000);  // the small block: a worker takes the other meanwhile
  } else {  // held until the writer dispatches its message
    g_heldOn = GetCurrentThreadId();
    SetEvent(g_workerStarted);
    WaitForSingleObject(g_release, 5000);
  }
  return g_unpack(input, length, output, outputLength, codec);
}

HANDLE g_pumpRelease = nullptr;
int g_pumped = 0;
void ReleaseOnMessage() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message == WM_APP) {
      ++g_pumped;
      SetEvent(g_pumpRelease);
    }
}

// With a worker per processor, what the slots hold stays bounded: blocks
// of 512 KiB that do not compress, many more than fit in the bound, on more workers than
// the bound has room for. Catches a look-ahead whose memory grows with the
// processors (or that decodes one block at a time).
TEST_F(DecodeAheadTest, BlocksDecodingAtOnceAreBoundedByTheBytesTheSlotsHold) {
  g_unpack = zip_.UnpackProc(codec_);
  ASSERT_NE(g_unpack, nullptr);
  const Bytes block = NoiseData(std::size_t(512) << 10, 3);  // held: about 1 MiB, in and out
  const Bytes encoded = EncodeBlock(CompressMode::Unpack, block.data(), block.size());
  Container c;
  for (int i = 0; i < 24; ++i) {
    ChunkSpan span{static_cast<std::uint32_t>(c.bytes.size()), 0};
    AppendFramedBlock(c.bytes, encoded);
    span.Length = static_cast<std::uint32_t>(c.bytes.size()) - span.Offset;
    c.chunks.push_back(span);
  }
  MemorySource source(c.bytes);
  g_decoding = g_mostDecoding = 0;
  DecodeAhead ahead(source, static_cast<std::uint8_t>(CompressMode::Unpack), &CountingUnpack, codec_, c.chunks, 20);
  ASSERT_TRUE(ahead.Running());
  for (const ChunkSpan& chunk : c.chunks) {
    const Taken taken = TakeChunk(ahead, chunk);
    ASSERT_TRUE(taken.whole);
    ASSERT_EQ(taken.blocks, std::vector<Bytes>{block});
  }
  // The 6 MiB the slots may hold are five such blocks, the one being
  // written among them; more than two at once shows the workers beyond the
  // first were started as blocks waited.
  EXPECT_LE(g_mostDecoding, 5);
  EXPECT_GE(g_mostDecoding, 3);
}

// While a worker decodes the block the writer waits for, a message sent to
// the writer's thread (a window's paint, a click) is dispatched; here the
// block decodes only once it is. Without the pump the writer waits blind
// and the block is let go by its time-out only.
TEST_F(DecodeAheadTest, TheWriterDispatchesMessagesWhileItWaitsForAWorker) {
  g_unpack = zip_.UnpackProc(codec_);
  ASSERT_NE(g_unpack, nullptr);
  g_release = g_pumpRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(g_release, nullptr);
  g_writer = GetCurrentThreadId();
  Container c;
  // A small block, the writer's, then one a worker takes.
  c.AddChunk(CompressMode::Unpack, {BlockData(3000, 8), NoiseData(200000, 9)});
  g_workerStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(g_workerStarted, nullptr);
  MemorySource source(c.bytes);
  bool pumpedInTime = false;
  for (int attempt = 0; attempt < 5 && !pumpedInTime; ++attempt) {
    ResetEvent(g_release);
    ResetEvent(g_workerStarted);
    g_pumped = 0;
    g_heldOn = 0;
    DecodeAhead ahead(source, static_cast<std::uint8_t>(CompressMode::Unpack), &HeldUnpack, codec_, c.chunks, 1);
    ahead.SetMessagePump(&ReleaseOnMessage);
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0));
    const DWORD started = GetTickCount();
    const Taken taken = TakeChunk(ahead, c.chunks[0]);
    ASSERT_TRUE(taken.whole);
    ASSERT_EQ(taken.blocks, c.decoded[0]);
    const DWORD took = GetTickCount() - started;
    const int pumped = g_pumped;
    ReleaseOnMessage();  // a message left over when the writer decoded the block itself
    // Only a block a worker took makes the writer wait.
    if (g_heldOn != 0) {
      EXPECT_LT(took, 4000u) << "the block waited for its time-out";
      EXPECT_EQ(pumped, 1);
      pumpedInTime = true;
    }
  }
  EXPECT_TRUE(pumpedInTime) << "the worker never took the block";
  CloseHandle(g_release);
  CloseHandle(g_workerStarted);
  g_release = g_pumpRelease = g_workerStarted = nullptr;
}

TEST(DecodeAheadStart, NoWorkerOrAModeWithoutDecoderStartsNothing) {
  const Bytes empty(8, 0);
  MemorySource source(empty);
  const std::vector<ChunkSpan> plan = {{0, 0}};
  EXPECT_FALSE(DecodeAhead(source, 1, nullptr, "", plan, 0).Running());
  EXPECT_FALSE(DecodeAhead(source, 0, nullptr, "", plan, 2).Running());
  EXPECT_FALSE(DecodeAhead(source, 2, nullptr, "", plan, 2).Running());
  EXPECT_TRUE(DecodeAhead(source, 1, nullptr, "", plan, 2).Running());
}

}  // namespace
}  // namespace anz
