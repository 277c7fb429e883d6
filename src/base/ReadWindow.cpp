#include "base/ReadWindow.h"

#include <algorithm>
#include <cstring>

namespace anz {

bool ReadWindow::Holds(std::uint64_t offset, std::size_t n) const {
  return offset >= at_ && offset - at_ <= bytes_.size() && n <= bytes_.size() - (offset - at_);
}

// The window moves to start at `offset`, as far as the source goes; false
// (and an empty window) when that part of the source cannot be read.
bool ReadWindow::Refill(std::uint64_t offset) {
  const std::uint64_t size = source_.Size();
  const std::size_t n = offset < size ? static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, size - offset)) : 0;
  bytes_.resize(n);
  at_ = offset;
  if (n > 0 && source_.TryReadAt(offset, bytes_.data(), n)) return true;
  bytes_.clear();
  return false;
}

// After a large read, the next small one (a large block's successor's
// length, most often followed by another large block) goes to the source
// too, rather than fill the window with bytes read again directly.
bool ReadWindow::TryReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) {
  const bool afterLarge = afterLarge_;
  afterLarge_ = n > capacity_ / 2;
  if (afterLarge_) return source_.TryReadAt(offset, out, n);
  if (!Holds(offset, n) && (afterLarge || !(Refill(offset) && Holds(offset, n))))
    return source_.TryReadAt(offset, out, n);
  if (n > 0) std::memcpy(out, bytes_.data() + (offset - at_), n);
  return true;
}

}  // namespace anz
