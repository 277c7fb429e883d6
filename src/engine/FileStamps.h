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
// outside the years 1980 to 2107 sets nothing. A read-only file gets it too.
void SetFileWriteTime(const std::string& path, double fileTime);

// SetItemAttributes (not reset) and then SetFileWriteTime, in one opening of
// the file.
void ApplyFileStamps(const std::string& path, std::uint16_t flags, double fileTime);
// The same through a handle open for writing; false when the system cannot
// set attributes through a handle (Windows XP) or refuses, having set nothing.
bool ApplyFileStamps(void* openFile, std::uint16_t flags, double fileTime);

// Marks a file open with the right to delete for deletion when its last
// handle closes (`remove`), or takes the mark away. False when the system
// cannot do it through a handle (Windows XP) or refuses.
bool SetDeleteOnClose(void* openFile, bool remove);

}  // namespace anz
