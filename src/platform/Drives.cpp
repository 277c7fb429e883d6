/*
 * Wraps the Win32 drive and directory queries, turning GBK arguments into wide text on the way in
 * and entry names back into GBK on the way out.
 */
#include "platform/Drives.h"

#include <windows.h>

#include "text/Encoding.h"

namespace anz {

std::uint32_t LogicalDriveMask() { return GetLogicalDrives(); }

unsigned DriveTypeOf(const std::string& drive) {
  // The root path with its backslash names the drive itself, whatever the
  // drive's current folder is.
  return GetDriveTypeW(GbkToWide(drive + "\\").c_str());
}

bool EnumerateFolder(const std::string& folder,
                     const std::function<bool(const std::string& name, bool isFolder)>& visit,
                     bool skipLinks) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(GbkToWide(folder + "\\*.*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    std::wstring name = entry.cFileName;
    // In a do-while, `continue` goes to the loop condition, so FindNextFileW still moves on.
    if (name == L"." || name == L"..") continue;
    if (skipLinks && (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Leaving by `break` lets FindClose release the handle; a walk the visitor stops still returns
    // true.
    if (!visit(WideToGbk(name), isFolder)) break;
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return true;
}

}  // namespace anz
