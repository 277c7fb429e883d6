/*
 * Converts paths between UTF-8 text, the host's own form and the backslash form a package stores,
 * and supplies file times and whole-file reading and writing. StoredPathOf tries a relative path
 * first and falls back to WindowsPathOf. The number SourceDateEpoch returns is in the unit
 * FileTimeOf takes as `latest`. The functions share no state and report failures by throwing
 * std::runtime_error.
 */
#include "common/HostPaths.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>

#include "text/Encoding.h"
#endif

namespace anz::tools {

fs::path PathFromUtf8(const std::string& utf8) {
  // The char8_t string makes fs::path read the bytes as UTF-8; from a plain std::string, Windows
  // would take them in the system's code page.
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string PathForFileSource(const fs::path& path) {
#ifdef _WIN32
  return WideToGbk(path.wstring());
#else
  return path.string();
#endif
}

std::string WindowsPathOf(const fs::path& absolute) {
  std::string text = PathToUtf8(absolute.lexically_normal());
  for (char& c : text)
    if (c == '/') c = '\\';
#ifdef _WIN32
  return text;
#else
  return "Z:" + text;
#endif
}

std::string StoredPathOf(const fs::path& source, const fs::path& base) {
  // Compares the text of the paths only, so neither has to exist and links are not followed. Base
  // /p/setup and source /p/shared/x.dll give ../shared/x.dll.
  fs::path relative = source.lexically_normal().lexically_relative(base.lexically_normal());
  if (relative.empty() || relative.is_absolute() || relative.has_root_name()) return WindowsPathOf(source);
  std::string text = PathToUtf8(relative);
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

std::optional<std::int64_t> SourceDateEpoch() {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (!text) return std::nullopt;
  std::string value(text);
  // Eighteen digits stay below the 64-bit limit of nineteen, so std::stoll cannot overflow. A
  // sign, a space or a variable set to nothing is refused.
  bool digits = !value.empty() && value.size() <= 18 &&
                value.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) throw std::runtime_error("SOURCE_DATE_EPOCH=\"" + value + "\" is not a number of seconds since 1970");
  return std::stoll(value);
}

double FileTimeOf(const fs::path& file, std::optional<std::int64_t> latest) {
  // Seconds since 1970 in UTC; 25569 days lie between 30 December 1899 and
  // 1 January 1970.
#ifdef _WIN32
  struct _stat64 wide {};
  if (_wstat64(file.wstring().c_str(), &wide) != 0) throw std::runtime_error(PathToUtf8(file) + ": cannot read its time");
  double seconds = static_cast<double>(wide.st_mtime);
#else
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) throw std::runtime_error(PathToUtf8(file) + ": cannot read its time");
  double seconds = static_cast<double>(info.st_mtime);
#endif
  // Capped while still in seconds, before the change to days: 43200 seconds become 25569.5, noon
  // on 1 January 1970.
  if (latest && seconds > static_cast<double>(*latest)) seconds = static_cast<double>(*latest);
  return 25569.0 + seconds / 86400.0;
}

fs::path RunningProgramPath() {
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A length equal to the buffer's size means that the path was cut off, so it counts as a failure
  // like 0.
  if (length == 0 || length >= buffer.size()) throw std::runtime_error("cannot find the program's own file");
  buffer.resize(length);
  return fs::path(buffer);
#else
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find the program's own file: " + error.message());
  return self;
#endif
}

std::string ReadWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(PathToUtf8(file) + ": cannot open the file");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error(PathToUtf8(file) + ": read error");
  return bytes;
}

void WriteWholeFile(const fs::path& file, const void* data, std::size_t size) {
  // An existing file is emptied first; a missing folder is not created and ends in the error
  // below.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(PathToUtf8(file) + ": cannot create the file");
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error(PathToUtf8(file) + ": write error");
}

}  // namespace anz::tools
