#include "text/Inflate.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace anz {

Bytes InflateBuffer(const std::uint8_t* data, std::size_t length, std::size_t maxOutput) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw InflateError("zlib could not be initialised");
  Bytes out(std::min<std::size_t>(std::max<std::size_t>(length * 4, 4096), maxOutput + 1));
  zs.next_in = const_cast<Bytef*>(data);
  std::size_t inputLeft = length;
  std::size_t produced = 0;
  int rc = Z_OK;
  while (true) {
    if (produced == out.size()) {
      if (out.size() > maxOutput) break;
      out.resize(std::min<std::size_t>(out.size() * 2, maxOutput + 1));
    }
    uInt inChunk = static_cast<uInt>(std::min<std::size_t>(inputLeft, 1u << 30));
    uInt outChunk = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
    zs.avail_in = inChunk;
    zs.next_out = out.data() + produced;
    zs.avail_out = outChunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    inputLeft -= inChunk - zs.avail_in;
    produced += outChunk - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && inputLeft == 0 && zs.avail_out != 0) break;  // truncated
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  inflateEnd(&zs);
  if (produced > maxOutput) throw InflateError("compressed data inflates past its limit");
  if (rc != Z_STREAM_END) {
    if (rc == Z_DATA_ERROR) throw InflateError("compressed data is damaged");
    throw InflateError("compressed data is truncated");
  }
  out.resize(produced);
  return out;
}

std::size_t InflateToSink(const std::uint8_t* data, std::size_t length, std::size_t maxOutput,
                          const InflateSink& sink) {
  constexpr std::size_t kPiece = std::size_t(1) << 18;
  std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[kPiece]);  // not cleared: written before read
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw InflateError("zlib could not be initialised");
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
    if (got > maxOutput - std::min(produced, maxOutput)) throw InflateError("compressed data inflates past its limit");
    if (got) sink(piece.get(), got);
    produced += got;
    if (rc == Z_STREAM_END) return produced;
    if (rc == Z_DATA_ERROR) throw InflateError("compressed data is damaged");
    if (rc == Z_BUF_ERROR && inputLeft == 0 && zs.avail_out != 0) throw InflateError("compressed data is truncated");
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw InflateError("compressed data is truncated");
  }
}

Bytes DeflateBuffer(const std::uint8_t* data, std::size_t length, int level) {
  uLongf bound = compressBound(static_cast<uLong>(length));
  Bytes out(bound);
  if (compress2(out.data(), &bound, data, static_cast<uLong>(length), level) != Z_OK)
    throw InflateError("compression failed");
  out.resize(bound);
  return out;
}

}  // namespace anz
