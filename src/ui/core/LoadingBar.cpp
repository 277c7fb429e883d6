/*
 * Scales 64-bit byte counts to a progress bar's int range.
 */
#include "ui/core/LoadingBar.h"

#include <algorithm>
#include <limits>

namespace anz {

BarRange LoadingBarRange(std::int64_t done, std::int64_t total) {
  if (total <= 0) return {1, 0};
  done = std::clamp<std::int64_t>(done, 0, total);
  // A total of 2^32 is halved twice, to 2^30.
  while (total > std::numeric_limits<std::int32_t>::max()) {
    total >>= 1;
    done >>= 1;
  }
  return {static_cast<int>(total), static_cast<int>(done)};
}

}  // namespace anz
