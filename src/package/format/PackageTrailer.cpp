/*
 * Converts the 96-byte trailer between its bytes and its fields, with one table of offsets serving
 * both directions. Load also keeps the whole input in Raw, and Save starts from that copy, so a
 * trailer loaded and saved unchanged gives the same bytes. Load judges nothing: marker, mode and
 * slices are taken as they stand.
 */
#include "package/format/PackageTrailer.h"

#include <cstring>

namespace anz {
namespace {

std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

// Field offsets in the trailer.
constexpr int kMarkerAt = 0, kModeAt = 8, kCountAt = 12, kChunkTableAt = 16, kConfigAt = 28,
              kUnpackAt = 40, kCodecAt = 52, kMusicAt = 64, kHeaderAt = 76, kUninstallerAt = 88;

// `at` is the place of the offset dword, not of the descriptor's start. The Config descriptor
// starts at 24, so its offset is at 28 and its size at 32.
SliceDescriptor Slice(const std::uint8_t* p, int at) { return {U32(p + at), U32(p + at + 4)}; }
void PutSlice(std::uint8_t* p, int at, SliceDescriptor s) {
  PutU32(p + at, s.Offset);
  PutU32(p + at + 4, s.Size);
}

}  // namespace

PackageTrailer PackageTrailer::Load(const std::uint8_t* bytes) {
  PackageTrailer t;
  std::memcpy(t.Raw.data(), bytes, kSize);
  t.PackageMarker = U32(bytes + kMarkerAt);
  t.CompressMode = bytes[kModeAt];
  t.ChunkCount = static_cast<std::int32_t>(U32(bytes + kCountAt));
  t.ChunkTableOffset = U32(bytes + kChunkTableAt);
  t.ChunkTableSize = U32(bytes + kChunkTableAt + 4);
  t.Config = Slice(bytes, kConfigAt);
  t.UnpackLibrary = Slice(bytes, kUnpackAt);
  t.CodecLibrary = Slice(bytes, kCodecAt);
  t.MusicLibrary = Slice(bytes, kMusicAt);
  t.HeaderBlock = Slice(bytes, kHeaderAt);
  t.Uninstaller = Slice(bytes, kUninstallerAt);
  return t;
}

std::array<std::uint8_t, PackageTrailer::kSize> PackageTrailer::Save() const {
  std::array<std::uint8_t, kSize> out = Raw;
  std::uint8_t* p = out.data();
  PutU32(p + kMarkerAt, PackageMarker);
  // One byte only: bytes 9 to 11 keep what Raw holds.
  p[kModeAt] = CompressMode;
  // The cast keeps the bit pattern, so a count of -1 is written as FFFFFFFF and loads as -1 again.
  PutU32(p + kCountAt, static_cast<std::uint32_t>(ChunkCount));
  PutU32(p + kChunkTableAt, ChunkTableOffset);
  PutU32(p + kChunkTableAt + 4, ChunkTableSize);
  PutSlice(p, kConfigAt, Config);
  PutSlice(p, kUnpackAt, UnpackLibrary);
  PutSlice(p, kCodecAt, CodecLibrary);
  PutSlice(p, kMusicAt, MusicLibrary);
  PutSlice(p, kHeaderAt, HeaderBlock);
  PutSlice(p, kUninstallerAt, Uninstaller);
  return out;
}

}  // namespace anz
