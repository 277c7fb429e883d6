/*
 * Pads short volume numbers with leading zeros: 42 has two digits, so two zeros give
 * "Data\_0042.dat".
 */
#include "package/format/VolumeName.h"

#include <string>

namespace anz {

std::string VolumeFileName(std::uint32_t volume) {
  std::string digits = std::to_string(volume);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "Data\\_" + digits + ".dat";
}

}  // namespace anz
