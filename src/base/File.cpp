/*
 * Opens, reads, writes and closes files through Win32 calls on Windows and POSIX calls elsewhere,
 * behind a File object that owns one handle. Most of the work is in the Try functions, which
 * report failure as false plus a system error code; their raising counterparts call them and turn
 * false into a FileError. The whole-file functions at the end are built on File, with ReadAll and
 * WriteAll recording which step failed.
 */
#include "base/File.h"

#include "base/LogLine.h"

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

// Sets handle on success and error on failure and leaves the other untouched, so callers may pass
// an uninitialised handle and read it only after true.
bool OpenHandle(const std::string& path, DWORD access, DWORD share, DWORD disposition, std::intptr_t& handle,
                unsigned long& error) {
  HANDLE h = CreateFileW(GbkToWide(path).c_str(), access, share, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = LastError();
    return false;
  }
  handle = reinterpret_cast<std::intptr_t>(h);
  return true;
}
#else
unsigned long LastError() { return static_cast<unsigned long>(errno); }

bool OpenHandle(const std::string& path, int flags, std::intptr_t& handle, unsigned long& error) {
  int fd;
  // A signal can interrupt open before it has opened anything, so EINTR means try again. O_CLOEXEC
  // keeps the descriptor out of programs this process starts.
  do fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = LastError();
    return false;
  }
  handle = fd;
  return true;
}
#endif

}  // namespace

// A code of 0 means the system gave no error: a read then says that the file ends early, while a
// write stops after the path, as in "cannot write a.bin".
FileError::FileError(const std::string& action, const std::string& path, unsigned long code)
    : Error(code ? WithSystemError("cannot " + action + " " + path, code)
                 : "cannot " + action + " " + path +
                       (action == "read" ? std::string(": the file ends early") : std::string())),
      path_(path),
      code_(code) {}

bool File::TryOpenForReading(const std::string& path, File& file, unsigned long& error) {
  std::intptr_t handle;
#ifdef _WIN32
  if (!OpenHandle(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, handle, error))
    return false;
#else
  if (!OpenHandle(path, O_RDONLY, handle, error)) return false;
#endif
  // Assigned only after the open succeeded: a failure leaves the caller's file as it was, and
  // success closes whatever it held.
  file = File(path, handle);
  return true;
}

bool File::TryCreate(const std::string& path, File& file, unsigned long& error) {
  std::intptr_t handle;
#ifdef _WIN32
  if (!OpenHandle(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, handle, error)) return false;
#else
  if (!OpenHandle(path, O_WRONLY | O_CREAT | O_TRUNC, handle, error)) return false;
#endif
  file = File(path, handle);
  return true;
}

bool File::TryCreateNew(const std::string& path, File& file, unsigned long& error) {
  std::intptr_t handle;
#ifdef _WIN32
  if (!OpenHandle(path, GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW, handle, error)) return false;
#else
  // O_EXCL makes the check for the name and the creation one step, so two programs cannot both
  // create the file.
  if (!OpenHandle(path, O_WRONLY | O_CREAT | O_EXCL, handle, error)) return false;
#endif
  file = File(path, handle);
  return true;
}

File File::OpenForReading(const std::string& path) {
  File file;
  unsigned long error = 0;
  if (!TryOpenForReading(path, file, error)) Raise(FileError("open", path, error));
  return file;
}

File File::OpenHeldForReading(const std::string& path) {
  std::intptr_t handle;
  unsigned long error = 0;
#ifdef _WIN32
  // Leaving out FILE_SHARE_WRITE and FILE_SHARE_DELETE is what holds the file; it also makes the
  // open fail while another program has the file open for writing.
  if (!OpenHandle(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, handle, error))
#else
  if (!OpenHandle(path, O_RDONLY, handle, error))
#endif
    Raise(FileError("open", path, error));
  return File(path, handle);
}

File File::Create(const std::string& path) {
  File file;
  unsigned long error = 0;
  if (!TryCreate(path, file, error)) Raise(FileError("open", path, error));
  return file;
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
  // Also covers a File that was moved from, whose handle was set to kClosed, so that the handle is
  // closed once, by its new owner.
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
  if (!GetFileSizeEx(H(handle_), &size)) Raise(FileError("read the size of", path_, LastError()));
  return static_cast<std::uint64_t>(size.QuadPart);
#else
  struct stat st{};
  if (::fstat(static_cast<int>(handle_), &st) != 0) Raise(FileError("read the size of", path_, LastError()));
  return static_cast<std::uint64_t>(st.st_size);
#endif
}

void File::ReadAt(std::uint64_t offset, void* out, std::size_t n) const {
  unsigned long error = 0;
  if (!TryReadAt(offset, out, n, error)) Raise(FileError("read", path_, error));
}

// Moves the bytes in pieces of up to 16 MiB, so 40 MiB takes at least three rounds. With n of 0 it
// returns true without a system call. On Windows it moves the position that TryReadSome and
// TryWrite continue from; pread leaves that position alone.
bool File::TryReadAt(std::uint64_t offset, void* out, std::size_t n, unsigned long& error) const {
  auto* to = static_cast<std::uint8_t*>(out);
  error = 0;
  while (n > 0) {
    std::size_t want = std::min(n, kMaxPiece);
#ifdef _WIN32
    // Positioning and then reading: an offset given with the read costs a
    // call to the Wine server per read.
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(H(handle_), at, nullptr, FILE_BEGIN)) {
      error = LastError();
      return false;
    }
    DWORD got = 0;
    if (!ReadFile(H(handle_), to, static_cast<DWORD>(want), &got, nullptr)) {
      // A read at the end may come back as this error; it is turned into 0 bytes so that it is
      // reported as an early end, with error 0.
      if (GetLastError() != ERROR_HANDLE_EOF) {
        error = LastError();
        return false;
      }
      got = 0;
    }
#else
    ssize_t got = ::pread(static_cast<int>(handle_), to, want, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      error = LastError();
      return false;
    }
#endif
    if (got == 0) return false;  // the file ends early: error 0
    // A call may deliver less than asked. For 8 bytes at offset 6 of a 10-byte file, the first
    // round gets 4; the second asks for 4 at offset 10, gets 0 and returns false, with the first 4
    // bytes already in out.
    to += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Makes one successful read and does not loop to fill out, so got may be below n before the end of
// the file. An n of 0 also gives a got of 0, which looks like the end.
bool File::TryReadSome(void* out, std::size_t n, std::size_t& got, unsigned long& error) {
  std::size_t want = std::min(n, kMaxPiece);
#ifdef _WIN32
  DWORD read = 0;
  if (!ReadFile(H(handle_), out, static_cast<DWORD>(want), &read, nullptr)) {
    error = LastError();
    return false;
  }
  got = read;
  return true;
#else
  while (true) {
    ssize_t read = ::read(static_cast<int>(handle_), out, want);
    if (read >= 0) {
      got = static_cast<std::size_t>(read);
      return true;
    }
    if (errno != EINTR) {
      error = LastError();
      return false;
    }
  }
#endif
}

std::size_t File::ReadSome(void* out, std::size_t n) {
  std::size_t got = 0;
  unsigned long error = 0;
  if (!TryReadSome(out, n, got, error)) Raise(FileError("read", path_, error));
  return got;
}

bool File::TryWrite(const void* data, std::size_t n, unsigned long& error) {
  const auto* from = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    std::size_t want = std::min(n, kMaxPiece);
#ifdef _WIN32
    DWORD written = 0;
    const BOOL wrote = WriteFile(H(handle_), from, static_cast<DWORD>(want), &written, nullptr);
    // Zero bytes written without an error counts as a failure with error 0; otherwise the loop
    // could repeat without end.
    if (!wrote || written == 0) {
      error = wrote ? 0 : LastError();
      return false;
    }
#else
    ssize_t written = ::write(static_cast<int>(handle_), from, want);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? LastError() : 0;
      return false;
    }
#endif
    from += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

void File::Write(const void* data, std::size_t n) {
  unsigned long error = 0;
  if (!TryWrite(data, n, error)) Raise(FileError("write", path_, error));
}

namespace {

// What failed ("open", "read", "write") and the system's error code.
struct Failure {
  const char* Action = nullptr;
  unsigned long Code = 0;
};

// Appends to bytes, so the caller passes it empty; after a failed read the part read so far is
// still in it.
bool ReadAll(const std::string& path, std::string& bytes, Failure& failure) {
  File file;
  if (!File::TryOpenForReading(path, file, failure.Code)) {
    failure.Action = "open";
    return false;
  }
  char buffer[65536];
  std::size_t got = 0;
  while (file.TryReadSome(buffer, sizeof buffer, got, failure.Code)) {
    if (got == 0) return true;
    bytes.append(buffer, got);
  }
  failure.Action = "read";
  return false;
}

// A size of 0 leaves an empty file. After a failed write the file stays, holding what was written
// until then.
bool WriteAll(const std::string& path, const void* bytes, std::size_t size, Failure& failure) {
  File file;
  failure.Action = "open";
  if (!File::TryCreate(path, file, failure.Code)) return false;
  failure.Action = "write";
  return file.TryWrite(bytes, size, failure.Code);
}

}  // namespace

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  Failure failure;
  if (!ReadAll(path, bytes, failure)) Raise(FileError(failure.Action, path, failure.Code));
  return bytes;
}

void WriteFileBytes(const std::string& path, const void* bytes, std::size_t size) {
  Failure failure;
  if (!WriteAll(path, bytes, size, failure)) Raise(FileError(failure.Action, path, failure.Code));
}

bool TryReadFileBytes(const std::string& path, std::string& bytes) {
  Failure failure;
  bytes.clear();
  if (ReadAll(path, bytes, failure)) return true;
  // Drops the part ReadAll appended before a read failed, so that it is not mistaken for the whole
  // file.
  bytes.clear();
  return false;
}

bool TryWriteFileBytes(const std::string& path, const void* bytes, std::size_t size) {
  Failure failure;
  return WriteAll(path, bytes, size, failure);
}

}  // namespace anz
