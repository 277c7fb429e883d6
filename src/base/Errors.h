// The errors every layer throws. Bytes that do not have the expected layout
// (a damaged package, a zlib stream that does not inflate) are a FormatError;
// a file that cannot be opened, read or written is a FileError, which names
// the file and carries the system's error code. Both are an Error, so a
// caller that only reports can catch one type.
#pragma once

#include <stdexcept>
#include <string>

namespace anz {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FormatError : public Error {
 public:
  using Error::Error;
};

class FileError : public Error {
 public:
  // `action` is what failed ("open", "read", "write"), `code` the system's
  // error number (GetLastError on Windows, errno elsewhere; 0 for a file that
  // ended early).
  FileError(const std::string& action, const std::string& path, unsigned long code);
  const std::string& Path() const { return path_; }
  unsigned long Code() const { return code_; }

 private:
  std::string path_;
  unsigned long code_;
};

}  // namespace anz
