// The chunk table: one 20-byte record per chunk of file data, mapping a file
// item's Index to a byte range in the container or in a volume file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/ByteIo.h"

namespace anz {

struct ChunkEntry {
  static constexpr std::size_t kSize = 20;

  std::uint32_t FileIndex = 0;  // Index of the file item the bytes belong to
  std::uint32_t Volume = 0;     // volume number from 1; only the media form uses it
  std::uint32_t Reserved = 0;   // written as 0, never interpreted
  std::uint32_t Offset = 0;     // in the container, or in the volume file
  std::uint32_t Length = 0;     // block prefixes included

  static ChunkEntry Load(ByteReader& in);
  void Save(ByteWriter& out) const;
  friend bool operator==(const ChunkEntry&, const ChunkEntry&) = default;
};

// `count` entries from the reader's current position; a count of 0 or less
// gives an empty table.
std::vector<ChunkEntry> LoadChunkTable(ByteReader& in, std::int32_t count);
void SaveChunkTable(ByteWriter& out, const std::vector<ChunkEntry>& table);

}  // namespace anz
