#include "package/format/ByteSource.h"

#include <cstring>

#ifdef _WIN32
#include "text/Encoding.h"
#endif

namespace anz {
namespace {

[[noreturn]] void ThrowOutside(std::uint64_t offset, std::size_t n, std::uint64_t size,
                               const std::string& what) {
  throw FormatError(what + ": " + std::to_string(n) + " bytes at offset " + std::to_string(offset) +
                    " lie outside its " + std::to_string(size) + " bytes");
}

}  // namespace

void MemorySource::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  if (!Contains(offset, n)) ThrowOutside(offset, n, size_, "package");
  if (n) std::memcpy(out, data_ + offset, n);
}

FileSource::FileSource(const std::string& path) : path_(path) {
#ifdef _WIN32
  file_ = _wfopen(GbkToWide(path).c_str(), L"rb");
#else
  file_ = std::fopen(path.c_str(), "rb");
#endif
  if (!file_) throw FormatError("package: cannot open " + path);
  if (std::fseek(file_, 0, SEEK_END) != 0) {
    std::fclose(file_);
    throw FormatError("package: cannot read " + path);
  }
#ifdef _WIN32
  size_ = static_cast<std::uint64_t>(_ftelli64(file_));
#else
  size_ = static_cast<std::uint64_t>(ftello(file_));
#endif
}

FileSource::~FileSource() {
  if (file_) std::fclose(file_);
}

void FileSource::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  if (!Contains(offset, n)) ThrowOutside(offset, n, size_, path_);
  if (n == 0) return;
#ifdef _WIN32
  bool positioned = _fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  bool positioned = fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
  if (!positioned || std::fread(out, 1, n, file_) != n)
    throw FormatError(path_ + ": cannot read " + std::to_string(n) + " bytes at offset " +
                      std::to_string(offset));
}

}  // namespace anz
