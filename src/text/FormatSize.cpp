// FormatSize in its own file: a program that never formats a size (the
// uninstaller) does not carry it.
#include <cmath>

#include "text/GbkText.h"

namespace anz {

std::string FormatSize(std::int64_t bytes, std::string_view decimalSeparator) {
  double value = static_cast<double>(bytes);
  const char* unit = "Byte";
  if (bytes > 1073741824LL) {
    value /= 1073741824.0;
    unit = "GB";
  } else if (bytes > 1048576LL) {
    value /= 1048576.0;
    unit = "MB";
  } else if (bytes > 1024LL) {
    value /= 1024.0;
    unit = "KB";
  }
  // First a fixed-point value with four decimals, then two decimals shown.
  long long tenThousandths = std::llround(value * 10000.0);
  // Unsigned: the 32-bit program then needs no signed 64-bit division.
  const unsigned long long magnitude =
      tenThousandths < 0 ? 0ULL - static_cast<unsigned long long>(tenThousandths) : tenThousandths;
  const unsigned long long hundredths = (magnitude + 50) / 100;
  // Formatted by hand: printf's floating-point machinery would come along.
  std::string text = tenThousandths < 0 ? "-" : "";
  text += std::to_string(hundredths / 100);
  text += decimalSeparator;
  text += char('0' + hundredths % 100 / 10);
  text += char('0' + hundredths % 10);
  return text + unit;
}

}  // namespace anz
