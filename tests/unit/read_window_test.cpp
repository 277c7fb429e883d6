// Small reads through a window over a byte source: every byte must be the
// source's, whatever the offsets, and adjacent small reads must cost one read
// of the source, not one each.
#include <gtest/gtest.h>

#include <vector>

#include "base/ByteSource.h"
#include "base/ReadWindow.h"

namespace anz {
namespace {

// A memory source that counts its reads and can refuse a range.
class CountingSource : public ByteSource {
 public:
  explicit CountingSource(std::size_t size) : bytes_(size) {
    for (std::size_t i = 0; i < size; ++i) bytes_[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
  }
  std::uint64_t Size() const override { return bytes_.size(); }
  void ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
    ASSERT_TRUE(TryReadAt(offset, out, n));
  }
  bool TryReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
    ++reads;
    bytesRead += n;
    if (!Contains(offset, n) || (offset < refusedEnd && offset + n > refusedAt)) return false;
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
              bytes_.begin() + static_cast<std::ptrdiff_t>(offset + n), out);
    return true;
  }
  std::vector<std::uint8_t> Expected(std::uint64_t offset, std::size_t n) const {
    return {bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
            bytes_.begin() + static_cast<std::ptrdiff_t>(offset + n)};
  }

  mutable int reads = 0;
  mutable std::uint64_t bytesRead = 0;
  std::uint64_t refusedAt = 0, refusedEnd = 0;

 private:
  std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> Read(ReadWindow& window, std::uint64_t offset, std::size_t n, bool& ok) {
  std::vector<std::uint8_t> out(n);
  ok = window.TryReadAt(offset, out.data(), n);
  return out;
}

// Reads `count` blocks of `size` bytes laid out as a package lays them out,
// each after its 4-byte length, from `at` on, checking every byte; returns
// the offset after the last.
std::uint64_t ReadFramedBlocks(ReadWindow& window, const CountingSource& source, std::uint64_t at, int count,
                               std::size_t size) {
  for (int block = 0; block < count; ++block) {
    bool ok = false;
    EXPECT_EQ(Read(window, at, 4, ok), source.Expected(at, 4));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Read(window, at + 4, size, ok), source.Expected(at + 4, size));
    EXPECT_TRUE(ok);
    at += 4 + size;
  }
  return at;
}

TEST(ReadWindow, EveryReadGivesTheSourcesBytes) {
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::size_t n;
  };
  // Taken in this order through one window of 1,000 bytes over 10,000.
  const Case cases[] = {
      {"the start", 0, 10},
      {"inside the window", 500, 100},
      {"across its end", 950, 100},
      {"backwards, before the window", 20, 30},
      {"larger than half the window: direct", 3000, 600},
      {"the last bytes of the source", 9990, 10},
      {"nothing", 4000, 0},
  };
  CountingSource source(10000);
  ReadWindow window(source, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    EXPECT_EQ(Read(window, c.offset, c.n, ok), source.Expected(c.offset, c.n));
    EXPECT_TRUE(ok);
  }
}

TEST(ReadWindow, AdjacentSmallReadsCostOneReadOfTheSourcePerWindow) {
  CountingSource source(100000);
  ReadWindow window(source, 16384);
  // The blocks of small files one after another.
  ReadFramedBlocks(window, source, 0, 100, 600);
  // 60,400 bytes in windows of 16 KiB: 4 reads, where one read per call made 200.
  EXPECT_EQ(source.reads, 4);
}

TEST(ReadWindow, LargeBlocksAreNotReadTwice) {
  CountingSource source(100000);
  ReadWindow window(source, 16384);
  // Blocks of 10,000 bytes: the lengths must not fill the window with the
  // block that is then read directly.
  std::uint64_t at = ReadFramedBlocks(window, source, 0, 5, 10000);
  // The blocks, the lengths and one window (the first length fills it, as
  // small blocks may follow), not a window per block.
  EXPECT_LE(source.bytesRead, 5u * 10000 + 5 * 4 + 16384);
  // A small block after the large ones is served from a window again.
  source.reads = 0;
  bool ok = false;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Read(window, at, 100, ok), source.Expected(at, 100));
    at += 100;
  }
  EXPECT_EQ(source.reads, 2);
}

TEST(ReadWindow, BytesTheSourceCannotGiveAreAFailureNotOldBytes) {
  CountingSource source(10000);
  ReadWindow window(source, 1000);
  bool ok = false;
  Read(window, 0, 10, ok);
  ASSERT_TRUE(ok);
  source.refusedAt = 1500;
  source.refusedEnd = 1600;
  Read(window, 1400, 200, ok);
  EXPECT_FALSE(ok) << "a range the source refuses";
  Read(window, 9995, 10, ok);
  EXPECT_FALSE(ok) << "a range past the source's end";
  // The window recovers for readable bytes after a failure.
  EXPECT_EQ(Read(window, 2000, 50, ok), source.Expected(2000, 50));
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace anz
