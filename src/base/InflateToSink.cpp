// Inflation piece by piece, for the install path (a file is written as it
// decodes). In a file of its own: it throws, and the uninstaller, built
// without exceptions, compiles Inflate.cpp but not this.
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "base/Inflate.h"

namespace anz {

std::size_t InflateToSink(const std::uint8_t* data, std::size_t length, std::size_t maxOutput,
                          const InflateSink& sink) {
  constexpr std::size_t kPiece = std::size_t(1) << 18;
  std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[kPiece]);  // not cleared: written before read
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) Raise(InflateError("zlib could not be initialised"));
  struct End {
    z_stream& zs;
    ~End() { inflateEnd(&zs); }
  } end{zs};
  zs.next_in = const_cast<Bytef*>(data);
  std::size_t inputLeft = length;
  std::size_t produced = 0;
  for (;;) {
    uInt inChunk = static_cast<uInt>(std::min<std::size_t>(inputLeft, 1u << 30));
    zs.avail_in = inChunk;
    zs.next_out = piece.get();
    zs.avail_out = static_cast<uInt>(kPiece);
    int rc = inflate(&zs, Z_NO_FLUSH);
    inputLeft -= inChunk - zs.avail_in;
    std::size_t got = kPiece - zs.avail_out;
    if (got > maxOutput - std::min(produced, maxOutput)) Raise(InflateError("compressed data inflates past its limit"));
    if (got) sink(piece.get(), got);
    produced += got;
    if (rc == Z_STREAM_END) return produced;
    if (rc == Z_DATA_ERROR) Raise(InflateError("compressed data is damaged"));
    if (rc == Z_BUF_ERROR && inputLeft == 0 && zs.avail_out != 0) Raise(InflateError("compressed data is truncated"));
    if (rc != Z_OK && rc != Z_BUF_ERROR) Raise(InflateError("compressed data is truncated"));
  }
}

}  // namespace anz
