// Small reads at nearby offsets of a byte source, served from one larger
// read: the blocks of many small files lie one after the other in a
// package, and each read of the source is a system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/ByteSource.h"

namespace anz {

class ReadWindow {
 public:
  // `capacity`: the bytes one read of the source fetches; a read larger
  // than half of it goes to the source directly.
  explicit ReadWindow(const ByteSource& source, std::size_t capacity = kDefaultCapacity)
      : source_(source), capacity_(capacity) {}

  // Like ByteSource::TryReadAt: false when the bytes cannot be read.
  bool TryReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n);

  static constexpr std::size_t kDefaultCapacity = std::size_t(256) << 10;

 private:
  bool Holds(std::uint64_t offset, std::size_t n) const;
  bool Refill(std::uint64_t offset);

  const ByteSource& source_;
  const std::size_t capacity_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t at_ = 0;  // the source offset of bytes_[0]
  bool afterLarge_ = false;  // the last read went to the source directly
};

}  // namespace anz
