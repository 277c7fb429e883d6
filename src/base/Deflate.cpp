#include <zlib.h>

#include "base/Inflate.h"

namespace anz {

Bytes DeflateBuffer(const std::uint8_t* data, std::size_t length, int level) {
  uLongf bound = compressBound(static_cast<uLong>(length));
  Bytes out(bound);
  if (compress2(out.data(), &bound, data, static_cast<uLong>(length), level) != Z_OK)
    Raise(InflateError("compression failed"));
  out.resize(bound);
  return out;
}

}  // namespace anz
