// The pure decisions of file installation: where an item goes, which
// end-action value names it, whether the running Windows takes it, and the
// MS-DOS form of its time stamp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace anz {

// The resolved folder, a backslash, and the file-name part of the
// builder-side path (PackagedFileName). A folder item has no path and so
// gets the folder with one trailing backslash. A name that is empty, "." or
// ".." is a damaged package: raises FormatError.
std::string TargetPathOf(std::string_view resolvedFolder, std::string_view builderPath);

// For a comma-list value of at least two items whose second item equals
// `oldPath` (ASCII case folded): the list rewritten with `newPath` in its
// place. Any other value comes back unchanged.
std::string ReplaceListItem(std::string_view oldPath, std::string_view newPath, std::string_view value);

// "5.1", "6.1": major and minor version in decimal.
std::string OsVersionText(unsigned long major, unsigned long minor);
// An empty filter takes every version; otherwise the version text must occur
// in it (ASCII case folded).
bool OsFilterAllows(std::string_view osFilter, std::string_view osVersionText);

struct DosDateTime {
  std::uint16_t Date = 0;
  std::uint16_t Time = 0;
};
// A day count (whole days since 30 December 1899, the fraction the time of
// day) as an MS-DOS date and time: seconds rounded down to an even number,
// milliseconds dropped. Empty outside the years 1980 to 2107.
std::optional<DosDateTime> ToDosDateTime(double dayCount);

}  // namespace anz
