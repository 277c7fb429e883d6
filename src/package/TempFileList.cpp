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

#include "base/AdminFolder.h"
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

// Where the run folder goes: for an elevated run the administrators' own
// folder, whose children users cannot rename or replace.
std::string RunFilesFolderFor(std::string& problem) {
#ifdef _WIN32
  return RunFilesFolder(problem);
#else
  std::string temp = TempFolderPath();
  if (temp.empty()) problem = "there is no temporary folder";
  return temp;
#endif
}

// An elevated run checks the folder it made before it puts anything there.
std::string NewFolderDistrust(const std::string& path) {
#ifdef _WIN32
  if (KeepsRunFilesForAdministrators()) return FolderPathDistrust(GbkToWide(path));
#endif
  (void)path;
  return std::string();
}

}  // namespace

const std::string& TempFileList::RunFolder() {
  if (!runFolder_.empty()) return runFolder_;
  std::string problem;
  const std::string parent = RunFilesFolderFor(problem);
  // An empty path would put the run's files into the current folder.
  if (parent.empty()) Raise(Error("the run's own files have no folder: " + problem));
  const std::string guid = NewGuidName();
  if (guid.empty()) Raise(Error("no unique name can be made for the run's temporary folder"));
  const std::string folder = parent + "anz-" + guid;
  if (!MakeNewFolder(folder)) Raise(FileError("create the folder", folder, LastErrorCode()));
  AddFolder(folder);
  const std::string why = NewFolderDistrust(folder);
  if (!why.empty()) Raise(Error("the run's folder " + folder + " is not safe: " + why));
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
