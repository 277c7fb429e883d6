#include "package/TempFileList.h"

#include <cstdio>

#ifndef _WIN32
#include <unistd.h>
#endif

#ifdef _WIN32
#include <windows.h>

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
}

TempFileList& ProcessTempFiles() {
  static TempFileList list;
  return list;
}

}  // namespace anz
