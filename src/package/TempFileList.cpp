#include "package/TempFileList.h"

#include <cstdio>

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
}

TempFileList& ProcessTempFiles() {
  static TempFileList list;
  return list;
}

}  // namespace anz
