// The chunk table looked up by file number.
#include <gtest/gtest.h>

#include <vector>

#include "package/format/ChunkIndex.h"

namespace anz {
namespace {

std::vector<std::uint32_t> Positions(const ChunkIndex& index, std::uint32_t file) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t position : index.Find(file)) out.push_back(position);
  return out;
}

// Catches entries of one file lost, duplicated, out of table order, or
// handed to another file: files interleaved in the table, a file spread over
// three entries, numbers far apart.
TEST(ChunkIndex, GivesEachFileItsEntriesInTableOrder) {
  std::vector<ChunkEntry> table;
  const std::uint32_t files[] = {3, 1, 3, 0xFFFFFFFFu, 1, 7, 3, 0, 23, 39};
  for (std::uint32_t file : files) table.push_back({file, 1, 0, std::uint32_t(table.size() * 100), 10});
  const ChunkIndex index(table);
  EXPECT_EQ(Positions(index, 3), (std::vector<std::uint32_t>{0, 2, 6}));
  EXPECT_EQ(Positions(index, 1), (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(Positions(index, 0xFFFFFFFFu), (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(Positions(index, 7), (std::vector<std::uint32_t>{5}));
  EXPECT_EQ(Positions(index, 0), (std::vector<std::uint32_t>{7}));
  EXPECT_EQ(Positions(index, 23), (std::vector<std::uint32_t>{8}));
  EXPECT_EQ(Positions(index, 39), (std::vector<std::uint32_t>{9}));
  for (std::uint32_t absent : {2u, 4u, 55u, 0xFFFFFFFEu}) EXPECT_TRUE(index.Find(absent).Empty()) << absent;
}

// Catches a table that grows past its slots or a lookup that stops early: a
// large table of consecutive numbers, each found at its own position.
TEST(ChunkIndex, FindsEveryFileOfALargeTableAndNoOther) {
  std::vector<ChunkEntry> table;
  for (std::uint32_t i = 0; i < 50000; ++i) table.push_back({i, 1, 0, i, 1});
  const ChunkIndex index(table);
  for (std::uint32_t i = 0; i < 50000; ++i) {
    const std::vector<std::uint32_t> found = Positions(index, i);
    ASSERT_EQ(found, std::vector<std::uint32_t>{i}) << i;
  }
  EXPECT_TRUE(index.Find(50000).Empty());
  EXPECT_TRUE(ChunkIndex().Find(0).Empty());
  EXPECT_TRUE(ChunkIndex(std::vector<ChunkEntry>{}).Find(0).Empty());
}

// Catches a table sized to the entry count instead of twice it: with a
// power-of-two count of distinct files every slot is then taken, and the
// probe for a missing file never ends (ctest gives each test a time limit,
// so the hang fails the run instead of stalling it).
TEST(ChunkIndex, MissesInTablesOfAPowerOfTwoFiles) {
  for (std::uint32_t count : {16u, 32u, 64u}) {
    std::vector<ChunkEntry> table;
    for (std::uint32_t i = 0; i < count; ++i) table.push_back({i * 7 + 1, 1, 0, i, 1});
    const ChunkIndex index(table);
    for (std::uint32_t i = 0; i < count; ++i)
      EXPECT_EQ(Positions(index, i * 7 + 1), std::vector<std::uint32_t>{i}) << count << " files, file " << i;
    for (std::uint32_t absent : {0u, 2u, count * 7 + 1, 0xFFFFFFFFu})
      EXPECT_TRUE(index.Find(absent).Empty()) << count << " files, absent " << absent;
  }
}

}  // namespace
}  // namespace anz
