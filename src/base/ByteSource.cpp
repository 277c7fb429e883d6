#include "base/ByteSource.h"

#include <cstring>

namespace anz {
namespace {

[[noreturn]] void ThrowOutside(std::uint64_t offset, std::size_t n, std::uint64_t size,
                               const std::string& what) {
  Raise(FormatError(what + ": " + std::to_string(n) + " bytes at offset " + std::to_string(offset) +
                    " lie outside its " + std::to_string(size) + " bytes"));
}

}  // namespace

void MemorySource::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  if (!Contains(offset, n)) ThrowOutside(offset, n, size_, "package");
  if (n) std::memcpy(out, data_ + offset, n);
}

bool MemorySource::TryReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  if (!Contains(offset, n)) return false;
  if (n) std::memcpy(out, data_ + offset, n);
  return true;
}

bool FileSource::TryReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  unsigned long error = 0;
  return Contains(offset, n) && file_.TryReadAt(offset, out, n, error);
}

void FileSource::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  if (!Contains(offset, n)) ThrowOutside(offset, n, size_, file_.Path());
  file_.ReadAt(offset, out, n);
}

}  // namespace anz
