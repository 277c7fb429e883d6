/*
 * Inflates a complete zlib stream held in memory into one growing buffer. InflateReusing does the
 * work; InflateInto cuts the buffer to the bytes produced, and InflateBuffer passes an error to
 * InflateFailure.
 */
#include "base/Inflate.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace anz {

const char* InflateReusing(const std::uint8_t* data, std::size_t length, std::size_t maxOutput, Bytes& out,
                           std::size_t& produced) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return "zlib could not be initialised";
  // The one byte beyond maxOutput is there to reveal an overrun. With length 1000 and maxOutput
  // 10000 an empty buffer starts at 4096, grows to 8192 and then to 10001; filling all 10001 is
  // the error.
  const std::size_t estimate = std::min<std::size_t>(std::max<std::size_t>(length * 4, 4096), maxOutput + 1);
  if (out.size() < estimate) out.resize(estimate);
  zs.next_in = const_cast<Bytef*>(data);
  std::size_t inputLeft = length;
  produced = 0;
  int rc = Z_OK;
  while (true) {
    if (produced == out.size()) {
      if (out.size() > maxOutput) break;
      out.resize(std::min<std::size_t>(out.size() * 2, maxOutput + 1));
    }
    uInt inChunk = static_cast<uInt>(std::min<std::size_t>(inputLeft, 1u << 30));
    uInt outChunk = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
    zs.avail_in = inChunk;
    // Set again each round because resize may move the buffer; next_in is not, as inflate advances
    // it itself.
    zs.next_out = out.data() + produced;
    zs.avail_out = outChunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    inputLeft -= inChunk - zs.avail_in;
    produced += outChunk - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR with the output full only means that more room is needed, so the loop goes on.
    if (rc == Z_BUF_ERROR && inputLeft == 0 && zs.avail_out != 0) break;  // truncated
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  inflateEnd(&zs);
  if (produced > maxOutput) return "compressed data inflates past its limit";
  if (rc != Z_STREAM_END) {
    if (rc == Z_DATA_ERROR) return "compressed data is damaged";
    return "compressed data is truncated";
  }
  return nullptr;
}

const char* InflateInto(const std::uint8_t* data, std::size_t length, std::size_t maxOutput, Bytes& out) {
  std::size_t produced = 0;
  const char* error = InflateReusing(data, length, maxOutput, out, produced);
  if (!error) out.resize(produced);
  return error;
}

Bytes InflateBuffer(const std::uint8_t* data, std::size_t length, std::size_t maxOutput) {
  Bytes out;
  if (const char* error = InflateInto(data, length, maxOutput, out)) InflateFailure(error);
  return out;
}

}  // namespace anz
