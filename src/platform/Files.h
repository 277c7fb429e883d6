// File system calls with GBK paths.
#pragma once

#include <cstdint>
#include <string>

namespace anz {

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// A file or a folder.
bool PathExists(const std::string& path);
bool CopyFileReplacing(const std::string& from, const std::string& to);
// Copies `from` to the new file `to` and checks that the copy is complete
// (its size is the source's); raises FileError otherwise.
void CopyWholeFile(const std::string& from, const std::string& to);
// Creates the folder and any missing parents; true when it exists afterwards.
bool CreateFolderChain(const std::string& path);
bool DeleteFileIfExists(const std::string& path);
bool ReadFirstLine(const std::string& path, std::string& line);

}  // namespace anz
