// The disk search for an existing installation: the first folder holding
// one of the marker files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "config/InstallSearchParms.h"
#include "text/GbkText.h"

namespace anz {

// Called once per visited entry that does not end the search, with its full
// path; false stops the search, which then finds nothing. It must not start
// a second search.
using SearchProgressHandler = std::function<bool(const std::string& path)>;

// The drives of the machine; tests put a scripted set in its place.
class DriveSource {
 public:
  virtual ~DriveSource() = default;
  virtual std::uint32_t PresentDrives() const = 0;                 // bit 0 is A
  virtual unsigned DriveType(const std::string& drive) const = 0;  // GetDriveType code of "X:"
};

class SystemDriveSource : public DriveSource {
 public:
  std::uint32_t PresentDrives() const override;
  unsigned DriveType(const std::string& drive) const override;
};

// "A:" to "Z:" for every present drive that is neither a CD-ROM nor a
// removable drive, in letter order.
TextList ListFixedDrives(const DriveSource& drives);

// Depth-first, in the file system's order: the first folder below (or equal
// to) `folder` that holds a file named (ASCII letters folded) as one of
// `names`; it is returned without a trailing backslash. Empty when there is
// none; folders that cannot be read are skipped.
std::string FindFolderWithFiles(const std::string& folder, const TextList& names,
                                const SearchProgressHandler& progress);

struct InstalledFolderQuery {
  TextList MarkerFiles;               // the items of the marker-file list
  bool ScanSetupFolderFirst = false;  // search the setup program's folder before the drives
  std::string ExeFolder;              // the setup program's folder, with a trailing backslash
};

// The setup folder first when asked, then each fixed drive in order; the
// first non-empty find ends the search.
std::string SearchInstalledFolder(const InstalledFolderQuery& query, const DriveSource& drives,
                                  const SearchProgressHandler& progress);
// The same with MarkerFiles (read as a comma list) and ScanSetupFolderFirst
// of the search parameters; `exeFolder` ends with a backslash.
std::string SearchInstalledFolder(const TCOMPILE_INSSEARCH_PARMS& parms,
                                  const std::string& exeFolder, const DriveSource& drives,
                                  const SearchProgressHandler& progress);

}  // namespace anz
