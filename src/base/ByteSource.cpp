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

void FileSource::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  if (!Contains(offset, n)) ThrowOutside(offset, n, size_, file_.Path());
  file_.ReadAt(offset, out, n);
}

}  // namespace anz
