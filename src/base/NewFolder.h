// A new folder for a run's own files in a shared temporary folder (Setup.exe's
// run folder, the uninstaller's copy). Another user, or unelevated code of
// the same user, must not be able to swap the files an elevated process
// writes there and then loads or starts.
#pragma once

#ifdef _WIN32
namespace anz {

// True when the process's token is elevated, or the process runs as SYSTEM
// (before Windows 6 too, where there is no elevation); false when the token
// cannot be read.
bool ProcessIsElevated();

// Creates `path`, which must not exist yet (an existing file, folder or link
// of that name fails with ERROR_ALREADY_EXISTS). With `ownRights` the
// folder gets rights of its own instead of the inherited ones: full control
// for administrators and SYSTEM, nothing for anyone else. False, with the
// system's error in GetLastError, on failure.
bool MakeNewFolder(const wchar_t* path, bool ownRights);
// The same with own rights when the process runs elevated (or as SYSTEM).
inline bool MakeRunFolder(const wchar_t* path) { return MakeNewFolder(path, ProcessIsElevated()); }

// The rights MakeNewFolder gives the folder of an elevated process, in the
// security descriptor language: owned by the administrators (not by the
// account that made it, which policy may choose as the default owner), full
// control for them and SYSTEM, nothing inherited, nothing for anyone else.
inline constexpr wchar_t kElevatedFolderRights[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
// The same without the owner, for a process that may not name the
// administrators as owner (ERROR_INVALID_OWNER): it owns the folder itself.
inline constexpr wchar_t kElevatedFolderRightsNoOwner[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

}  // namespace anz
#endif
