// Random-access bytes of a container: a file or a memory buffer. A read that
// would go past the end throws FormatError; nothing is ever read short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "package/format/ByteIo.h"

namespace anz {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads exactly n bytes at `offset` into `out`.
  virtual void ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const = 0;

  std::vector<std::uint8_t> ReadBytes(std::uint64_t offset, std::size_t n) const {
    std::vector<std::uint8_t> bytes(n);
    if (n) ReadAt(offset, bytes.data(), n);
    return bytes;
  }
  // True when [offset, offset + n) lies inside the source.
  bool Contains(std::uint64_t offset, std::uint64_t n) const {
    return offset <= Size() && n <= Size() - offset;
  }
};

// A buffer owned by someone else, which must outlive the source.
class MemorySource : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit MemorySource(const std::vector<std::uint8_t>& bytes)
      : data_(bytes.data()), size_(bytes.size()) {}
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A file opened for reading (GBK path on Windows). Throws FormatError when
// the file cannot be opened.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override;

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
};

}  // namespace anz
