// Whole-buffer zlib (RFC 1950) inflation and deflation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Errors.h"

namespace anz {

using Bytes = std::vector<std::uint8_t>;

// Compressed data that does not inflate is damaged data like any other.
class InflateError : public FormatError {
 public:
  using FormatError::FormatError;
};

// Inflates one complete zlib stream. The output starts from an estimate and
// grows until the stream ends; a damaged or truncated stream, or one that
// would grow past `maxOutput` bytes, throws InflateError.
Bytes InflateBuffer(const std::uint8_t* data, std::size_t length,
                    std::size_t maxOutput = std::size_t(1) << 31);

// One complete zlib stream of `data` at the given level.
Bytes DeflateBuffer(const std::uint8_t* data, std::size_t length, int level = 9);

}  // namespace anz
