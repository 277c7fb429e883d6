// The Win32 streams of the package reader: a package or volume file opened
// for reading with read and write sharing, the "MEDIA" resource of a module,
// and an output file written block by block.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "package/format/ByteSource.h"

namespace anz {

// A file opened read-only; other processes may read and write it meanwhile.
// Throws FormatError when it cannot be opened or read.
class SharedFileSource : public ByteSource {
 public:
  explicit SharedFileSource(const std::string& path);
  ~SharedFileSource() override;
  SharedFileSource(const SharedFileSource&) = delete;
  SharedFileSource& operator=(const SharedFileSource&) = delete;
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override;

 private:
  std::string path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::uint64_t size_ = 0;
};

// The resource "MEDIA" whose type is the type name "RCDATA" (a string, not
// the numeric RT_RCDATA). `module` nullptr means the running executable.
bool HasMediaResource(HMODULE module);
// Its bytes; throws FormatError when the resource is missing.
std::unique_ptr<ByteSource> OpenMediaResource(HMODULE module);

// A file created anew (an existing one is truncated). Throws FormatError
// naming the path when it cannot be created or written.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  void Write(const std::uint8_t* data, std::size_t n);

 private:
  std::string path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Writes `bytes` to a new file at `path`.
void WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace anz
