// The errors every layer throws. Bytes that do not have the expected layout
// (a damaged package, a zlib stream that does not inflate) are a FormatError;
// a file that cannot be opened, read or written is a FileError, which names
// the file and carries the system's error code. Both are an Error, so a
// caller that only reports can catch one type.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace anz {

// Holds its message itself rather than deriving from std::runtime_error:
// the library's error classes drag a second string implementation into
// every program that uses them.
class Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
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
