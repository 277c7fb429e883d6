// Random-access bytes of a container: a file or a memory buffer. A read that
// would go past the end throws FormatError; nothing is ever read short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteIo.h"
#include "base/File.h"

namespace anz {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads exactly n bytes at `offset` into `out`.
  virtual void ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const = 0;
  // The same without raising, for a reader that only looks ahead and leaves
  // the error to the read that needs the bytes: false when they cannot be
  // read (here always; a source that can say overrides it).
  virtual bool TryReadAt(std::uint64_t /*offset*/, std::uint8_t* /*out*/, std::size_t /*n*/) const {
    return false;
  }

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
  bool TryReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A file opened for reading by its GBK path; other programs may read and
// write it meanwhile. A read outside it throws FormatError; a file that
// cannot be opened or read throws FileError.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path) : FileSource(File::OpenForReading(path)) {}
  explicit FileSource(File file) : file_(std::move(file)), size_(file_.Size()) {}
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override;
  bool TryReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override;

 private:
  File file_;
  std::uint64_t size_;
};

}  // namespace anz
