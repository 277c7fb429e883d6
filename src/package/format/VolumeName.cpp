#include "package/format/VolumeName.h"

#include <cstdio>

namespace anz {

std::string VolumeFileName(std::uint32_t volume) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04lu", static_cast<unsigned long>(volume));
  return std::string("Data\\_") + digits + ".dat";
}

}  // namespace anz
