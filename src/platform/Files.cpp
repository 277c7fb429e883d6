/*
 * Answers existence questions from file attributes, and copies, creates, deletes and reads files.
 * GBK paths become wide text just before each Win32 call. Failures come back as false, except from
 * CopyWholeFile, which raises.
 */
#include "platform/Files.h"

#include <windows.h>

#include "text/Encoding.h"
#include "base/File.h"
#include "text/GbkText.h"

namespace anz {

bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesW(GbkToWide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  DWORD a = GetFileAttributesW(GbkToWide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(GbkToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// Certainly missing: not there, or a file. A folder that cannot be looked at
// (no rights) is not taken as missing. Asked with its backslash, so that a
// drive ("D:") means its root, not the current folder on that drive.
bool FolderMissing(const std::string& folder) {
  const DWORD a = GetFileAttributesW(GbkToWide(EndsWithBackslash(folder) ? folder : folder + "\\").c_str());
  if (a != INVALID_FILE_ATTRIBUTES) return !(a & FILE_ATTRIBUTE_DIRECTORY);
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

bool FileProbe::FileExists(const std::string& path) {
  const std::string folder = FolderOf(path);
  // A path without a folder matches the initial empty `folder_`, so its file is probed directly.
  if (folder != folder_) {
    folder_ = folder;
    folderMissing_ = !folder.empty() && FolderMissing(folder);
  }
  return !folderMissing_ && anz::FileExists(path);
}

bool CopyFileReplacing(const std::string& from, const std::string& to) {
  return CopyFileW(GbkToWide(from).c_str(), GbkToWide(to).c_str(), FALSE) != FALSE;
}

void CopyWholeFile(const std::string& from, const std::string& to) {
  // TRUE makes the copy fail when `to` already exists.
  if (!CopyFileW(GbkToWide(from).c_str(), GbkToWide(to).c_str(), TRUE))
    Raise(FileError("copy to " + to + ":", from, GetLastError()));
  if (File::OpenForReading(to).Size() != File::OpenForReading(from).Size())
    Raise(FileError("copy completely to " + to + ":", from, 0));
}

bool CreateFolderChain(const std::string& path) {
  if (path.empty()) return false;
  if (FolderExists(path)) return true;
  std::string parent = FolderOf(path);
  // The recursion ends at an empty parent, a path that is its own parent, or a drive such as "D:".
  // Its result is ignored, as the last FolderExists decides.
  if (!parent.empty() && parent != path && parent.back() != ':') CreateFolderChain(parent);
  CreateDirectoryW(GbkToWide(path).c_str(), nullptr);
  return FolderExists(path);
}

bool DeleteFileIfExists(const std::string& path) {
  // False also when there was no such file.
  return DeleteFileW(GbkToWide(path).c_str()) != FALSE;
}

bool ReadFirstLine(const std::string& path, std::string& line) {
  File file;
  unsigned long error = 0;
  if (!File::TryOpenForReading(path, file, error)) return false;
  std::string bytes;
  char buffer[4096];
  std::size_t got = 0;
  bool read;
  // Stops at the end of the file, on a read error, after a chunk with a line break, or past 65536
  // bytes: with full chunks that is the 17th, at 69632.
  while ((read = file.TryReadSome(buffer, sizeof buffer, got, error)) && got > 0) {
    bytes.append(buffer, got);
    if (bytes.find_first_of("\r\n") != std::string::npos || bytes.size() > 65536) break;
  }
  if (!read) return false;
  // Without a line break the search gives npos and substr keeps everything, so an empty file
  // yields an empty line and true.
  line = bytes.substr(0, bytes.find_first_of("\r\n"));
  return true;
}

}  // namespace anz
