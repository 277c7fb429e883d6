// A file opened by its GBK path: the one way every layer opens, reads and
// writes files, on Windows (the W calls) as on the build machines. Every
// failure raises FileError, except in the Try functions, which return it;
// nothing is ever read or written short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Errors.h"

namespace anz {

class File {
 public:
  // For reading; other programs may read and write it meanwhile.
  static File OpenForReading(const std::string& path);
  // For reading, held: while it is open, others may read it but not write,
  // rename or delete it (on Windows; elsewhere as OpenForReading).
  static File OpenHeldForReading(const std::string& path);
  // Created anew (an existing file is truncated), for writing; others may read it.
  static File Create(const std::string& path);
  // The same two without raising: false, with the system's error code in
  // `error`, when the file cannot be opened; `file` then stays as it was.
  static bool TryOpenForReading(const std::string& path, File& file, unsigned long& error);
  static bool TryCreate(const std::string& path, File& file, unsigned long& error);
  // Created only when nothing has the name yet, for writing, with the right
  // to delete it through its handle; others may read it. False, with the
  // system's error (ERROR_FILE_EXISTS, EEXIST) when the name is taken.
  static bool TryCreateNew(const std::string& path, File& file, unsigned long& error);

  // A file that is not open; only assigning an opened one makes it useful.
  File() = default;

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  const std::string& Path() const { return path_; }
  std::uint64_t Size() const;
  // Exactly n bytes at `offset`; a file that ends before throws FileError.
  void ReadAt(std::uint64_t offset, void* out, std::size_t n) const;
  // The same without raising: false, with the system's error code (0 when
  // the file ends early), when the n bytes cannot all be read.
  bool TryReadAt(std::uint64_t offset, void* out, std::size_t n, unsigned long& error) const;
  // Up to n bytes from the current position; 0 at the end of the file.
  std::size_t ReadSome(void* out, std::size_t n);
  // All n bytes at the current position.
  void Write(const void* data, std::size_t n);
  // The same two without raising: false, with the system's error code (0
  // when nothing was written and the system gave no reason), on failure.
  bool TryReadSome(void* out, std::size_t n, std::size_t& got, unsigned long& error);
  bool TryWrite(const void* data, std::size_t n, unsigned long& error);
  // The system's handle (a HANDLE on Windows), for the calls this class does
  // not wrap, such as setting the file's times.
  std::intptr_t NativeHandle() const { return handle_; }

 private:
  File(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  void Close() noexcept;

  std::string path_;
  std::intptr_t handle_ = -1;  // a HANDLE on Windows, a descriptor elsewhere; -1 when closed
};

// The whole file; raises FileError.
std::string ReadFileBytes(const std::string& path);
// A new file holding `bytes`; raises FileError.
void WriteFileBytes(const std::string& path, const void* bytes, std::size_t size);
// The same two without raising: false when the file cannot be opened, read
// or written (`bytes` is then empty).
bool TryReadFileBytes(const std::string& path, std::string& bytes);
bool TryWriteFileBytes(const std::string& path, const void* bytes, std::size_t size);
inline bool TryWriteFileBytes(const std::string& path, const std::string& bytes) {
  return TryWriteFileBytes(path, bytes.data(), bytes.size());
}

}  // namespace anz
