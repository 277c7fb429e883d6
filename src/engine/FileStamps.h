// Attributes and last-write times of installed files and folders. Failures
// are ignored: a stamp that cannot be set leaves the item as it is.
#pragma once

#include <cstdint>
#include <string>

namespace anz {

// Normal attributes, plus read-only (flag 0x0100) and hidden (flag 0x0200)
// unless `reset`; with `reset` the item is made plain so that it can be
// replaced or deleted.
void SetItemAttributes(const std::string& path, std::uint16_t flags, bool reset);

// The last-write time of a file from a day count in local time, through its
// MS-DOS form (even seconds). Creation and access times stay; a day count
// outside the years 1980 to 2107 sets nothing.
void SetFileWriteTime(const std::string& path, double fileTime);

}  // namespace anz
