#include "package/format/ChunkEntry.h"

namespace anz {

ChunkEntry ChunkEntry::Load(ByteReader& in) {
  ChunkEntry e;
  e.FileIndex = in.Read<std::uint32_t>();
  e.Volume = in.Read<std::uint32_t>();
  e.Reserved = in.Read<std::uint32_t>();
  e.Offset = in.Read<std::uint32_t>();
  e.Length = in.Read<std::uint32_t>();
  return e;
}

void ChunkEntry::Save(ByteWriter& out) const {
  out.Write<std::uint32_t>(FileIndex);
  out.Write<std::uint32_t>(Volume);
  out.Write<std::uint32_t>(Reserved);
  out.Write<std::uint32_t>(Offset);
  out.Write<std::uint32_t>(Length);
}

std::vector<ChunkEntry> LoadChunkTable(ByteReader& in, std::int32_t count) {
  std::vector<ChunkEntry> table;
  if (count <= 0) return table;
  if (static_cast<std::uint64_t>(count) * ChunkEntry::kSize > in.Remaining())
    Raise(FormatError(in.What() + ": chunk table of " + std::to_string(count) + " entries at offset " +
                      std::to_string(in.Position()) + " does not fit its " +
                      std::to_string(in.Size()) + " bytes"));
  table.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) table.push_back(ChunkEntry::Load(in));
  return table;
}

void SaveChunkTable(ByteWriter& out, const std::vector<ChunkEntry>& table) {
  for (const ChunkEntry& e : table) e.Save(out);
}

}  // namespace anz
