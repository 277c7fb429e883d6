// Process-wide list of temporary files, deleted when the program ends.
#pragma once

#include <string>
#include <vector>

namespace anz {

class TempFileList {
 public:
  // Paths are added before their file is created; duplicates are allowed.
  void Add(const std::string& path) { paths_.push_back(path); }
  const std::vector<std::string>& Paths() const { return paths_; }
  // Deletes every listed file in list order, ignoring failures, and empties the list.
  void DeleteAll();

 private:
  std::vector<std::string> paths_;
};

TempFileList& ProcessTempFiles();

}  // namespace anz
