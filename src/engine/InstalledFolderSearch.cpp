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

namespace {

// `stopped` is set when the progress handler asked to stop; every level
// then ends at once.
std::string FindBelow(const std::string& folder, const TextList& names,
                      const SearchProgressHandler& progress, bool& stopped) {
  std::string base = folder;
  if (EndsWithBackslash(base)) base.pop_back();
  std::string result;
  EnumerateFolder(base, [&](const std::string& name, bool isFolder) {
    std::string path = base + "\\" + name;
    if (isFolder) {
      result = FindBelow(path, names, progress, stopped);
      if (!result.empty() || stopped) return false;
    } else if (IsMarker(name, names)) {
      result = base;
      return false;
    }
    if (progress && !progress(path)) stopped = true;
    return !stopped;
  }, /*skipLinks=*/true);
  return result;
}

}  // namespace

std::string FindFolderWithFiles(const std::string& folder, const TextList& names,
                                const SearchProgressHandler& progress) {
  bool stopped = false;
  return FindBelow(folder, names, progress, stopped);
}

std::string SearchInstalledFolder(const InstalledFolderQuery& query, const DriveSource& drives,
                                  const SearchProgressHandler& progress) {
  bool stopped = false;
  std::string result;
  if (query.ScanSetupFolderFirst) {
    result = FindBelow(query.ExeFolder, query.MarkerFiles, progress, stopped);
  }
  if (!result.empty() || stopped) return result;
  for (const std::string& drive : ListFixedDrives(drives)) {
    if (!result.empty() || stopped) break;
    result = FindBelow(drive, query.MarkerFiles, progress, stopped);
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
