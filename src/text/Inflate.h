// Whole-buffer zlib (RFC 1950) inflation and deflation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace anz {

using Bytes = std::vector<std::uint8_t>;

class InflateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Inflates one complete zlib stream. The output starts from an estimate and
// grows until the stream ends; a damaged or truncated stream, or one that
// would grow past `maxOutput` bytes, throws InflateError.
Bytes InflateBuffer(const std::uint8_t* data, std::size_t length,
                    std::size_t maxOutput = std::size_t(1) << 31);

// Inflates one complete zlib stream piece by piece: `sink` receives the
// output in order, in pieces of at most 256 KiB, as it is produced (nothing
// holds the whole output). Returns the number of bytes produced. Throws
// InflateError as InflateBuffer does, after the pieces decoded before the
// fault were handed over.
using InflateSink = std::function<void(const std::uint8_t* data, std::size_t size)>;
std::size_t InflateToSink(const std::uint8_t* data, std::size_t length, std::size_t maxOutput,
                          const InflateSink& sink);

// One complete zlib stream of `data` at the given level.
Bytes DeflateBuffer(const std::uint8_t* data, std::size_t length, int level = 9);

}  // namespace anz
