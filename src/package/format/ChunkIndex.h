// The chunk table looked up by file number: built once after the table is
// loaded, it gives the entries of one FileIndex, in table order, without
// walking the table, so that a package of many files costs the same per file
// as one of a few.
#pragma once

#include <cstdint>
#include <vector>

#include "package/format/ChunkEntry.h"

namespace anz {

class ChunkIndex {
 public:
  // The positions, in the table, of one file's entries, in table order.
  struct Range {
    const std::uint32_t* Begin = nullptr;
    const std::uint32_t* End = nullptr;
    bool Empty() const { return Begin == End; }
    const std::uint32_t* begin() const { return Begin; }
    const std::uint32_t* end() const { return End; }
  };

  ChunkIndex() = default;
  explicit ChunkIndex(const std::vector<ChunkEntry>& table);

  // The entries whose FileIndex is `fileIndex`; empty when there is none.
  Range Find(std::uint32_t fileIndex) const;

 private:
  struct Slot {
    std::uint32_t FileIndex = 0;
    std::uint32_t First = 0;  // into positions_
    std::uint32_t Count = 0;  // 0: the slot is free
  };
  std::size_t SlotOf(std::uint32_t fileIndex) const;

  std::vector<Slot> slots_;  // open addressing, a power of two at least twice the entries
  std::vector<std::uint32_t> positions_;  // grouped by file, in table order within a file
};

}  // namespace anz
