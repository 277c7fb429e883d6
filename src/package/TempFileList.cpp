#include "package/TempFileList.h"

#include <cerrno>
#include <cstdio>

#include "base/Errors.h"
#include "text/SystemNames.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#include <windows.h>

#include "base/NewFolder.h"
#include "text/Encoding.h"
#endif

namespace anz {

void TempFileList::DeleteAll() {
  for (const std::string& path : paths_) {
#ifdef _WIN32
    DeleteFileW(GbkToWide(path).c_str());
#else
    std::remove(path.c_str());
#endif
  }
  paths_.clear();
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
#ifdef _WIN32
    RemoveDirectoryW(GbkToWide(*folder).c_str());
#else
    ::rmdir(folder->c_str());
#endif
  }
  folders_.clear();
  runFolder_.clear();
}

namespace {

unsigned long LastErrorCode() {
#ifdef _WIN32
  return GetLastError();
#else
  return static_cast<unsigned long>(errno);
#endif
}

// Makes a folder that must not exist yet; an elevated process makes it
// writable only by administrators and SYSTEM.
bool MakeNewFolder(const std::string& path) {
#ifdef _WIN32
  return MakeRunFolder(GbkToWide(path).c_str());
#else
  return ::mkdir(path.c_str(), 0700) == 0;
#endif
}

}  // namespace

const std::string& TempFileList::RunFolder() {
  if (!runFolder_.empty()) return runFolder_;
  const std::string temp = TempFolderPath();
  // An empty path would put the run's files into the current folder.
  if (temp.empty())
    Raise(Error("the temporary folder cannot be used: Windows gives none, or its path holds characters "
                "outside the Chinese character set and has no short form"));
  const std::string guid = NewGuidName();
  if (guid.empty()) Raise(Error("no unique name can be made for the run's temporary folder"));
  const std::string folder = temp + "anz-" + guid;
  if (!MakeNewFolder(folder)) Raise(FileError("create the folder", folder, LastErrorCode()));
  AddFolder(folder);
#ifdef _WIN32
  runFolder_ = folder + "\\";
#else
  runFolder_ = folder + "/";
#endif
  return runFolder_;
}

TempFileList& ProcessTempFiles() {
  static TempFileList list;
  return list;
}

}  // namespace anz
