// File system calls with GBK paths.
#pragma once

#include <cstdint>
#include <string>

namespace anz {

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// A file or a folder.
bool PathExists(const std::string& path);

// FileExists for the files of a list taken in order: the folder is looked
// at once for the files of it that follow one another, and a missing one
// answers for them all, so that the first install of many files in a new
// folder probes the folder, not every file. Nothing may create files in a
// missing folder in between (the answer is kept).
class FileProbe {
 public:
  bool FileExists(const std::string& path);

 private:
  std::string folder_;  // the folder of the last path asked about
  bool folderMissing_ = false;
};
bool CopyFileReplacing(const std::string& from, const std::string& to);
// Copies `from` to the new file `to` and checks that the copy is complete
// (its size is the source's); raises FileError otherwise.
void CopyWholeFile(const std::string& from, const std::string& to);
// Creates the folder and any missing parents; true when it exists afterwards.
bool CreateFolderChain(const std::string& path);
bool DeleteFileIfExists(const std::string& path);
bool ReadFirstLine(const std::string& path, std::string& line);

}  // namespace anz
