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
// Creates the folder and any missing parents; true when it exists afterwards.
bool CreateFolderChain(const std::string& path);
bool DeleteFileIfExists(const std::string& path);
// Whole-file helpers: false when the file cannot be opened, read or written
// completely (text/File.h has the same with the reason, as FileError).
bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool ReadWholeFile(const std::string& path, std::string& bytes);
bool ReadFirstLine(const std::string& path, std::string& line);

}  // namespace anz
