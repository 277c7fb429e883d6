#include "package/PackageStreams.h"

#include <algorithm>

#include "text/Encoding.h"

namespace anz {
namespace {

std::string ErrorText(const std::string& action, const std::string& path) {
  return "package: cannot " + action + " " + path + " (error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

SharedFileSource::SharedFileSource(const std::string& path) : path_(path) {
  file_ = CreateFileW(GbkToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) throw FormatError(ErrorText("open", path));
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_, &size)) {
    std::string text = ErrorText("read", path);
    CloseHandle(file_);
    throw FormatError(text);
  }
  size_ = static_cast<std::uint64_t>(size.QuadPart);
}

SharedFileSource::~SharedFileSource() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

void SharedFileSource::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  if (!Contains(offset, n))
    throw FormatError(path_ + ": " + std::to_string(n) + " bytes at offset " + std::to_string(offset) +
                      " lie outside its " + std::to_string(size_) + " bytes");
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file_, position, nullptr, FILE_BEGIN)) throw FormatError(ErrorText("read", path_));
  while (n > 0) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 24));
    DWORD got = 0;
    if (!ReadFile(file_, out, want, &got, nullptr)) throw FormatError(ErrorText("read", path_));
    if (got == 0) throw FormatError("package: " + path_ + " ended early at offset " + std::to_string(offset));
    out += got;
    n -= got;
    offset += got;
  }
}

namespace {

HRSRC FindMediaResource(HMODULE module) { return FindResourceW(module, L"MEDIA", L"RCDATA"); }

}  // namespace

bool HasMediaResource(HMODULE module) { return FindMediaResource(module) != nullptr; }

std::unique_ptr<ByteSource> OpenMediaResource(HMODULE module) {
  HRSRC resource = FindMediaResource(module);
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw FormatError("package: the MEDIA resource cannot be loaded");
  // The data belongs to the module and lives as long as it stays loaded.
  return std::make_unique<MemorySource>(static_cast<const std::uint8_t*>(data),
                                          SizeofResource(module, resource));
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  file_ = CreateFileW(GbkToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) throw FormatError(ErrorText("create", path));
}

OutputFile::~OutputFile() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

void OutputFile::Write(const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 24));
    DWORD written = 0;
    if (!WriteFile(file_, data, want, &written, nullptr) || written == 0)
      throw FormatError(ErrorText("write", path_));
    data += written;
    n -= written;
  }
}

void WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  OutputFile file(path);
  file.Write(bytes.data(), bytes.size());
}

}  // namespace anz
