// A small zlib (RFC 1950) compressor for Setup.exe, which writes one stream
// (the uninstall data file) and should not carry zlib's whole compressor
// for it. The builder tools keep DeflateBuffer (Inflate.h), zlib's level 9.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace anz {

using Bytes = std::vector<std::uint8_t>;

// One complete zlib stream of `data`: LZ77 over a 32 KiB window, coded with
// the fixed Huffman codes, each block of up to 65535 input bytes stored as
// it is when coding would not make it smaller. Any length, 0 included.
Bytes CompactDeflate(const std::uint8_t* data, std::size_t length);

}  // namespace anz
