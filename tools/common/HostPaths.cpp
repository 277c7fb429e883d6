#include "common/HostPaths.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

#ifdef _WIN32
#include "text/Encoding.h"
#endif

namespace anz::tools {

fs::path PathFromUtf8(const std::string& utf8) {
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

double FileTimeOf(const fs::path& file) {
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
  return 25569.0 + seconds / 86400.0;
}

std::string ReadWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(PathToUtf8(file) + ": cannot open the file");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error(PathToUtf8(file) + ": read error");
  return bytes;
}

void WriteWholeFile(const fs::path& file, const void* data, std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(PathToUtf8(file) + ": cannot create the file");
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error(PathToUtf8(file) + ": write error");
}

}  // namespace anz::tools
