// The errors every layer raises. Bytes that do not have the expected layout
// (a damaged package, a zlib stream that does not inflate) are a FormatError;
// a file that cannot be opened, read or written is a FileError, which names
// the file and carries the system's error code. Both are an Error, so a
// caller that only reports can catch one type.
//
// An error is raised with Raise. Built with exceptions (the tools, the
// tests) that throws it. The programs that ship are built without
// exceptions, whose tables and unwinder would be a quarter of Setup.exe:
// there Raise hands the error to the program's EndOnError, which reports it,
// cleans up and ends the process. Code that must go on after a failure uses
// the functions that return it instead (TryCreate, TryReadFileBytes, ...).
#pragma once

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace anz {

#if defined(__cpp_exceptions)
using ErrorBase = std::exception;
#else
// Without exceptions nothing catches an error by the library's type, whose
// class would bring the library's type information into the program.
class ErrorBase {
 public:
  virtual ~ErrorBase() = default;
  virtual const char* what() const noexcept = 0;
};
#endif

// Holds its message itself rather than deriving from std::runtime_error:
// the library's error classes drag a second string implementation into
// every program that uses them.
class Error : public ErrorBase {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  // Ends the operation without a message (the user refused elevation).
  bool Silent() const { return silent_; }

 protected:
  Error(std::string message, bool silent) : message_(std::move(message)), silent_(silent) {}

 private:
  std::string message_;
  bool silent_ = false;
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

#if defined(__cpp_exceptions)
template <typename E>
[[noreturn]] inline void Raise(const E& error) {
  throw error;
}
#else
// Defined by each program built without exceptions; it must not return.
[[noreturn]] void EndOnError(const Error& error);

template <typename E>
[[noreturn]] inline void Raise(const E& error) {
  if constexpr (std::is_base_of_v<Error, E>)
    EndOnError(error);
  else
    EndOnError(Error(error.what()));
}
#endif

}  // namespace anz
