#include "engine/InstalledFolderSearch.h"

#include <windows.h>

#include "config/CommaList.h"
#include "platform/Drives.h"

namespace anz {
namespace {

bool IsMarker(const std::string& name, const TextList& names) {
  for (const std::string& marker : names) {
    if (SameText(name, marker)) return true;
  }
  return false;
}

}  // namespace

std::uint32_t SystemDriveSource::PresentDrives() const { return LogicalDriveMask(); }

unsigned SystemDriveSource::DriveType(const std::string& drive) const { return DriveTypeOf(drive); }

TextList ListFixedDrives(const DriveSource& drives) {
  TextList list;
  std::uint32_t present = drives.PresentDrives();
  for (int letter = 0; letter < 26; ++letter) {
    if ((present & (1u << letter)) == 0) continue;
    std::string drive{static_cast<char>('A' + letter), ':'};
    unsigned type = drives.DriveType(drive);
    if (type == DRIVE_CDROM || type == DRIVE_REMOVABLE) continue;
    list.push_back(drive);
  }
  return list;
}

std::string FindFolderWithFiles(const std::string& folder, const TextList& names,
                                const SearchProgressHandler& progress) {
  std::string base = folder;
  if (EndsWithBackslash(base)) base.pop_back();
  std::string result;
  EnumerateFolder(base, [&](const std::string& name, bool isFolder) {
    std::string path = base + "\\" + name;
    if (isFolder) {
      result = FindFolderWithFiles(path, names, progress);
      if (!result.empty()) return false;
    } else if (IsMarker(name, names)) {
      result = base;
      return false;
    }
    if (progress) progress(path);
    return true;
  }, /*skipLinks=*/true);
  return result;
}

std::string SearchInstalledFolder(const InstalledFolderQuery& query, const DriveSource& drives,
                                  const SearchProgressHandler& progress) {
  std::string result;
  if (query.ScanSetupFolderFirst) {
    result = FindFolderWithFiles(query.ExeFolder, query.MarkerFiles, progress);
  }
  if (!result.empty()) return result;
  for (const std::string& drive : ListFixedDrives(drives)) {
    result = FindFolderWithFiles(drive, query.MarkerFiles, progress);
    if (!result.empty()) break;
  }
  return result;
}

std::string SearchInstalledFolder(const TCOMPILE_INSSEARCH_PARMS& parms,
                                  const std::string& exeFolder, const DriveSource& drives,
                                  const SearchProgressHandler& progress) {
  InstalledFolderQuery query{ReadCommaList(parms.MarkerFiles), parms.ScanSetupFolderFirst,
                             exeFolder};
  return SearchInstalledFolder(query, drives, progress);
}

}  // namespace anz
