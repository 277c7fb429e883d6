#include "package/format/ChunkIndex.h"

namespace anz {

// Linear probing from a multiplicative hash: FileIndex values are usually
// 0..n-1, which this spreads evenly over the slots.
std::size_t ChunkIndex::SlotOf(std::uint32_t fileIndex) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = (fileIndex * 2654435761u) & mask;
  while (slots_[at].Count != 0 && slots_[at].FileIndex != fileIndex) at = (at + 1) & mask;
  return at;
}

ChunkIndex::ChunkIndex(const std::vector<ChunkEntry>& table) {
  if (table.empty()) return;
  std::size_t size = 16;
  while (size < 2 * table.size()) size *= 2;
  slots_.resize(size);
  // Count each file's entries, then give each file its run of positions in
  // the order the files first appear, then fill the runs in table order.
  std::vector<std::uint32_t> order;  // slots in order of first appearance
  for (const ChunkEntry& entry : table) {
    Slot& slot = slots_[SlotOf(entry.FileIndex)];
    if (slot.Count == 0) {
      slot.FileIndex = entry.FileIndex;
      order.push_back(static_cast<std::uint32_t>(&slot - slots_.data()));
    }
    ++slot.Count;
  }
  std::uint32_t next = 0;
  for (std::uint32_t at : order) {
    slots_[at].First = next;
    next += slots_[at].Count;
  }
  positions_.resize(table.size());
  std::vector<std::uint32_t> filled(slots_.size(), 0);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::size_t at = SlotOf(table[i].FileIndex);
    positions_[slots_[at].First + filled[at]++] = static_cast<std::uint32_t>(i);
  }
}

ChunkIndex::Range ChunkIndex::Find(std::uint32_t fileIndex) const {
  if (slots_.empty()) return {};
  const Slot& slot = slots_[SlotOf(fileIndex)];
  if (slot.Count == 0) return {};
  const std::uint32_t* first = positions_.data() + slot.First;
  return {first, first + slot.Count};
}

}  // namespace anz
