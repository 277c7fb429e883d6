// Process-wide list of temporary files and the folders made for them,
// deleted when the program ends.
#pragma once

#include <string>
#include <vector>

namespace anz {

class TempFileList {
 public:
  // Paths are added before their file is created; duplicates are allowed.
  void Add(const std::string& path) { paths_.push_back(path); }
  const std::vector<std::string>& Paths() const { return paths_; }
  // A folder made for temporary files, added before it is created.
  void AddFolder(const std::string& path) { folders_.push_back(path); }
  // Deletes every listed file in list order, then every listed folder that
  // is then empty, the last added first; ignores failures and empties the lists.
  void DeleteAll();

 private:
  std::vector<std::string> paths_;
  std::vector<std::string> folders_;
};

TempFileList& ProcessTempFiles();

}  // namespace anz
