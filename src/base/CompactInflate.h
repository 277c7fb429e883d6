// A small zlib (RFC 1950) decompressor for the uninstall data file, which
// CompactDeflate writes: Uninstall.exe reads that one stream and should not
// carry zlib's whole inflater for it. It decodes a bit at a time, so it is
// for small streams; package data goes through zlib (Inflate.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace anz {

using Bytes = std::vector<std::uint8_t>;

// Inflates one complete zlib stream of any kind (stored, fixed or dynamic
// blocks) into `out`, checking its Adler-32; bytes after the stream are
// ignored, as zlib does. Returns nullptr, or what is wrong: a damaged or
// truncated stream, a preset dictionary, or output past `maxOutput` bytes
// (then `out` holds nothing useful).
const char* CompactInflate(const std::uint8_t* data, std::size_t length, std::size_t maxOutput, Bytes& out);

}  // namespace anz
