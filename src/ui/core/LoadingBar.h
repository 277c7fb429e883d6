// The loading window's bar for byte counts of any size.
#pragma once

#include <cstdint>

namespace anz {

struct BarRange {
  int Maximum;
  int Position;
};

// The maximum and position a progress bar (32-bit signed range) gets for
// `done` of `total` bytes. Counts beyond that range are halved together
// until the total fits, so the bar keeps their proportion instead of
// wrapping; the position stays between 0 and the maximum. A total of zero
// or less gives an empty bar.
BarRange LoadingBarRange(std::int64_t done, std::int64_t total);

}  // namespace anz
