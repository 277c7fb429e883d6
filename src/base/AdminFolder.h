// The administrators' folder: where an elevated run (or one as SYSTEM)
// keeps what it writes and later reads, loads or starts again (its journal,
// its run folder with the helper libraries, the uninstaller's copy). The
// user's own temporary folder will not do: the user owns it and may rename
// any child of it, whatever that child's rights, and put another in its place.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

#include "base/FolderTrust.h"

namespace anz {

// "<Windows>\Temp\Anzhuang\": made with rights for administrators and SYSTEM
// only, then checked through a handle (owner, rights, no reparse point) and
// held open without delete sharing for the rest of the process, so that it
// can be neither renamed nor replaced while the run uses it. Users may make
// folders in "<Windows>\Temp" but not rename what others made there; one
// they made under this name fails the check and is moved aside, and the
// folder is made anew. Empty, with the reason in `problem`, when none can
// be had.
const std::wstring& AdminFolder(std::string& problem);
// The administrators' folder on the volume of `path` ("<volume>\Anzhuang.Backup\"),
// for the backups of the files an elevated run replaces: moved there, they
// stay on their own volume (a rename, whatever their size) and lie where
// users can neither change nor swap them, as the machine's folder does.
// Made, checked and held in the same way, once per volume. Empty, with the
// reason in `problem`, when the volume keeps no rights (FAT, some network
// shares: anyone may change anything there) or none can be had.
std::wstring AdminFolderOnVolumeOf(const std::wstring& path, std::string& problem);
inline constexpr char kBackupFolderName[] = "Anzhuang.Backup";
// Lets go of the volumes' folders and removes those left empty: at the end
// of the run whose backups they held.
void ReleaseVolumeAdminFolders();
// What became of an earlier folder under that name (moved aside, and why),
// for the log; empty when nothing was. Cleared when taken.
std::string TakeAdminFolderNote();

// The folder this process keeps its own files in, with a trailing
// backslash: the administrators' folder when the process is elevated, the
// temporary folder otherwise (there is no boundary to cross). GBK, in the
// short form when the path holds characters outside it. Empty, with the
// reason in `problem`, when there is none.
std::string RunFilesFolder(std::string& problem);
// True when RunFilesFolder is the administrators' folder.
bool KeepsRunFilesForAdministrators();

// The facts FolderDistrust judges, read through an open handle (opened
// with READ_CONTROL and FILE_READ_ATTRIBUTES). False when they cannot be read.
bool ReadFolderFacts(HANDLE folder, FolderFacts& facts);
// The owner and access list of a security descriptor (the rest of `facts`
// stays as it is).
bool ReadDescriptorFacts(PSECURITY_DESCRIPTOR descriptor, FolderFacts& facts);
// FolderDistrust for the object `path` names itself (a link there is not
// followed); empty when only administrators and SYSTEM can change it.
std::string FolderPathDistrust(const std::wstring& path);

// Windows test programs run side by side in one prefix and would meet in
// the machine's folder and the volume's: each puts them below a parent of
// its own (the volume's when the parent lies on that volume).
void PlaceAdminFolderForTests(const std::wstring& parent);

}  // namespace anz
#endif
