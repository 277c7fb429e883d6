#include "engine/FileTargets.h"

#include "base/Errors.h"

#include <cmath>

#include "config/CommaList.h"
#include "text/GbkText.h"

namespace anz {
namespace {

struct CivilDate {
  int Year;
  unsigned Month;
  unsigned Day;
};

// Days since 1 January 1970 to a proleptic Gregorian date. 32-bit figures
// (the callers' days lie within 10 million of it): the 32-bit program then
// needs no 64-bit division routines.
CivilDate CivilFromDays(int z) {
  z += 719468;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr int kMillisecondsPerDay = 86400000;
constexpr int kDaysFrom1899To1970 = 25569;

}  // namespace

std::string TargetPathOf(std::string_view resolvedFolder, std::string_view builderPath) {
  std::string path(resolvedFolder);
  path += '\\';
  if (builderPath.empty()) return path;  // a folder item
  const std::string name = PackagedFileName(builderPath);
  if (name.empty()) Raise(FormatError("package: the file \"" + std::string(builderPath) + "\" has no usable name"));
  return path + name;
}

std::string ReplaceListItem(std::string_view oldPath, std::string_view newPath, std::string_view value) {
  if (value.empty()) return std::string(value);
  TextList items = ReadCommaList(value);
  if (items.size() < 2) return std::string(value);
  if (SameText(items[1], oldPath)) items[1] = std::string(newPath);
  return WriteCommaList(items);
}

std::string OsVersionText(unsigned long major, unsigned long minor) {
  return std::to_string(major) + "." + std::to_string(minor);
}

bool OsFilterAllows(std::string_view osFilter, std::string_view osVersionText) {
  return osFilter.empty() || FindText(osFilter, osVersionText) != std::string_view::npos;
}

std::optional<DosDateTime> ToDosDateTime(double dayCount) {
  if (!std::isfinite(dayCount) || std::fabs(dayCount) > 1e7) return std::nullopt;
  int days = static_cast<int>(std::floor(dayCount));
  int ms = static_cast<int>(std::llround((dayCount - static_cast<double>(days)) * kMillisecondsPerDay));
  if (ms >= kMillisecondsPerDay) {
    ++days;
    ms -= kMillisecondsPerDay;
  }
  const CivilDate date = CivilFromDays(days - kDaysFrom1899To1970);
  if (date.Year < 1980 || date.Year > 2107) return std::nullopt;
  const unsigned seconds = static_cast<unsigned>(ms / 1000);
  DosDateTime dos;
  dos.Date = static_cast<std::uint16_t>(((date.Year - 1980) << 9) | (date.Month << 5) | date.Day);
  dos.Time = static_cast<std::uint16_t>(((seconds / 3600) << 11) | ((seconds / 60 % 60) << 5) | (seconds % 60 / 2));
  return dos;
}

}  // namespace anz
