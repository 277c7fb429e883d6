// The folders on the way to a path, from its drive's or share's root down,
// held open while an elevated run uses the path. Handing a whole path to the
// system follows every junction and link on the way, and a folder the user
// owns anywhere on it may be one, or be made one later, leading the run
// into an administrator's folder. So the path is walked from its root: each
// name is opened inside the folder opened before it (never by the whole path
// again, so a folder turned into a link after its check is not followed),
// checked to be a plain folder and held without delete sharing, which keeps
// it from being renamed, removed or replaced while this object lives. A path
// through held folders leads where it led when they were checked.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace anz {

class HeldFolders {
 public:
  HeldFolders() = default;
  ~HeldFolders();
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;

  // Holds every folder of `path` (made whole against the current folder)
  // down to the one that holds what it names. False with the system's
  // error: ERROR_CANT_ACCESS_FILE when one of them is no plain folder (a
  // junction, a link, another reparse point), ERROR_INVALID_NAME for a path
  // that starts at no root or ends in a separator.
  bool HoldFoldersOf(const std::wstring& path, unsigned long& error);
  // The same, the folder `folder` names held too.
  bool HoldFolder(const std::wstring& folder, unsigned long& error);
  // Opens `name` in the innermost held folder as a file, never what a link
  // of that name points to; `disposition` is FILE_OPEN_IF or FILE_CREATE.
  // 0 or the system's error (ERROR_CANT_ACCESS_FILE for a link); `created`
  // tells whether the file is new.
  unsigned long OpenFileInside(const std::wstring& name, ACCESS_MASK access, ULONG sharing, ULONG disposition,
                               HANDLE& file, bool* created = nullptr);
  // Moves the file `fromName` of `from`'s innermost held folder to `toName`
  // in this one's, replacing a file there (a read-only one too); both are
  // named inside their held folders, never by a whole path. 0 or the
  // system's error (ERROR_SHARING_VIOLATION and the like when in use).
  unsigned long MoveFileInto(HeldFolders& from, const std::wstring& fromName, const std::wstring& toName);
  // Deletes the file `name` of the innermost held folder (a read-only one
  // too). 0 or the system's error.
  unsigned long DeleteFileInside(const std::wstring& name);
  // The last name of the path HoldFoldersOf held the folders of.
  const std::wstring& Name() const { return name_; }

 private:
  bool Hold(const std::wstring& path, bool withLast, unsigned long& error);

  std::vector<HANDLE> held_;
  std::wstring name_;
};

}  // namespace anz
