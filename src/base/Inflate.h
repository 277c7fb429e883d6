// Whole-buffer zlib (RFC 1950) inflation and deflation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Errors.h"

namespace anz {

using Bytes = std::vector<std::uint8_t>;

// Compressed data that does not inflate is damaged data like any other.
class InflateError : public FormatError {
 public:
  using FormatError::FormatError;
};

// Reports a stream that does not inflate.
[[noreturn]] inline void InflateFailure(const char* message) { Raise(InflateError(message)); }

// Inflates one complete zlib stream into `out`. The output starts from an
// estimate and grows until the stream ends. Returns nullptr, or for a
// damaged or truncated stream, or one that would grow past `maxOutput`
// bytes, what is wrong (then `out` holds nothing useful).
const char* InflateInto(const std::uint8_t* data, std::size_t length, std::size_t maxOutput,
                        Bytes& out);

// The same into `out` as it is, growing it only when needed and never
// shrinking it: its first `produced` bytes are the output. A caller that
// decodes block after block into one buffer clears and allocates it once.
const char* InflateReusing(const std::uint8_t* data, std::size_t length, std::size_t maxOutput, Bytes& out,
                           std::size_t& produced);

// The same, as a value: a stream that does not inflate goes to InflateFailure.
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

// One complete zlib stream of `data` at the given level (Deflate.cpp: a
// program that only inflates does not carry the compressor).
Bytes DeflateBuffer(const std::uint8_t* data, std::size_t length, int level = 9);

}  // namespace anz
