// Drives and directory enumeration, with GBK paths.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace anz {

// Bit 0 is drive A.
std::uint32_t LogicalDriveMask();
// The GetDriveType code of a drive text such as "C:".
unsigned DriveTypeOf(const std::string& drive);

// Calls `visit` for every entry of `folder` ("." and ".." left out), in the
// order the file system returns them, until `visit` returns false. False
// when the folder cannot be enumerated. With `skipLinks`, junctions and
// symbolic links (reparse points) are left out: a walk down the tree that
// followed them could loop until the stack is gone.
bool EnumerateFolder(const std::string& folder,
                     const std::function<bool(const std::string& name, bool isFolder)>& visit,
                     bool skipLinks = false);

}  // namespace anz
