#include "base/File.h"

#include <algorithm>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "text/Encoding.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace anz {
namespace {

constexpr std::intptr_t kClosed = -1;
// One system call moves at most this much: a DWORD count on Windows, and
// short enough that a 32-bit size never wraps.
constexpr std::size_t kMaxPiece = std::size_t(1) << 24;

#ifdef _WIN32
HANDLE H(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
unsigned long LastError() { return GetLastError(); }

std::intptr_t OpenHandle(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  HANDLE h = CreateFileW(GbkToWide(path).c_str(), access, share, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw FileError("open", path, LastError());
  return reinterpret_cast<std::intptr_t>(h);
}
#else
unsigned long LastError() { return static_cast<unsigned long>(errno); }

std::intptr_t OpenHandle(const std::string& path, int flags) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throw FileError("open", path, LastError());
  return fd;
}
#endif

}  // namespace

FileError::FileError(const std::string& action, const std::string& path, unsigned long code)
    : Error("cannot " + action + " " + path +
            (code ? " (error " + std::to_string(code) + ")"
                  : action == "read" ? std::string(": the file ends early") : std::string())),
      path_(path),
      code_(code) {}

File File::OpenForReading(const std::string& path) {
#ifdef _WIN32
  return File(path, OpenHandle(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
#else
  return File(path, OpenHandle(path, O_RDONLY));
#endif
}

File File::Create(const std::string& path) {
#ifdef _WIN32
  return File(path, OpenHandle(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS));
#else
  return File(path, OpenHandle(path, O_WRONLY | O_CREAT | O_TRUNC));
#endif
}

File::File(File&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, kClosed)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

File::~File() { Close(); }

void File::Close() noexcept {
  if (handle_ == kClosed) return;
#ifdef _WIN32
  CloseHandle(H(handle_));
#else
  ::close(static_cast<int>(handle_));
#endif
  handle_ = kClosed;
}

std::uint64_t File::Size() const {
#ifdef _WIN32
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(H(handle_), &size)) throw FileError("read the size of", path_, LastError());
  return static_cast<std::uint64_t>(size.QuadPart);
#else
  struct stat st{};
  if (::fstat(static_cast<int>(handle_), &st) != 0) throw FileError("read the size of", path_, LastError());
  return static_cast<std::uint64_t>(st.st_size);
#endif
}

void File::ReadAt(std::uint64_t offset, void* out, std::size_t n) const {
  auto* to = static_cast<std::uint8_t*>(out);
  while (n > 0) {
    std::size_t want = std::min(n, kMaxPiece);
#ifdef _WIN32
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(H(handle_), to, static_cast<DWORD>(want), &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) got = 0;
      else throw FileError("read", path_, LastError());
    }
#else
    ssize_t got = ::pread(static_cast<int>(handle_), to, want, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError("read", path_, LastError());
    }
#endif
    if (got == 0) throw FileError("read", path_, 0);
    to += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
}

std::size_t File::ReadSome(void* out, std::size_t n) {
  std::size_t want = std::min(n, kMaxPiece);
#ifdef _WIN32
  DWORD got = 0;
  if (!ReadFile(H(handle_), out, static_cast<DWORD>(want), &got, nullptr))
    throw FileError("read", path_, LastError());
  return got;
#else
  while (true) {
    ssize_t got = ::read(static_cast<int>(handle_), out, want);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw FileError("read", path_, LastError());
  }
#endif
}

void File::Write(const void* data, std::size_t n) {
  const auto* from = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    std::size_t want = std::min(n, kMaxPiece);
#ifdef _WIN32
    DWORD written = 0;
    if (!WriteFile(H(handle_), from, static_cast<DWORD>(want), &written, nullptr) || written == 0)
      throw FileError("write", path_, LastError());
#else
    ssize_t written = ::write(static_cast<int>(handle_), from, want);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw FileError("write", path_, written < 0 ? LastError() : 0);
#endif
    from += written;
    n -= static_cast<std::size_t>(written);
  }
}

std::string ReadFileBytes(const std::string& path) {
  File file = File::OpenForReading(path);
  std::string bytes;
  char buffer[65536];
  while (std::size_t got = file.ReadSome(buffer, sizeof buffer)) bytes.append(buffer, got);
  return bytes;
}

void WriteFileBytes(const std::string& path, const void* bytes, std::size_t size) {
  File file = File::Create(path);
  file.Write(bytes, size);
}

}  // namespace anz
