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
  const std::vector<std::string>& Folders() const { return folders_; }
  // A folder made for temporary files, added before it is created.
  void AddFolder(const std::string& path) { folders_.push_back(path); }
  // Deletes every listed file in list order, then every listed folder that
  // is then empty, the last added first; ignores failures and empties the lists.
  void DeleteAll();
  // The folder this run writes its own files into (helper libraries,
  // support files, the media copy), with a trailing separator: a new folder
  // with a unique name, made at the first call and listed, so that it goes
  // with the rest. Nothing anyone else put into the shared temporary folder
  // can be taken for one of its files. An elevated run makes it in the
  // administrators' folder (base/AdminFolder.h), where users can neither
  // rename nor replace it, and checks its rights before using it. Raises
  // when it cannot be made.
  const std::string& RunFolder();

 private:
  std::vector<std::string> paths_;
  std::vector<std::string> folders_;
  std::string runFolder_;
};

TempFileList& ProcessTempFiles();

}  // namespace anz
