#include "platform/Files.h"

#include <windows.h>

#include "text/Encoding.h"
#include "text/GbkText.h"

namespace anz {

bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesW(GbkToWide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  DWORD a = GetFileAttributesW(GbkToWide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CopyFileReplacing(const std::string& from, const std::string& to) {
  return CopyFileW(GbkToWide(from).c_str(), GbkToWide(to).c_str(), FALSE) != FALSE;
}

bool CreateFolderChain(const std::string& path) {
  if (path.empty()) return false;
  if (FolderExists(path)) return true;
  std::string parent = FolderOf(path);
  if (!parent.empty() && parent != path && parent.back() != ':') CreateFolderChain(parent);
  CreateDirectoryW(GbkToWide(path).c_str(), nullptr);
  return FolderExists(path);
}

bool DeleteFileIfExists(const std::string& path) {
  return DeleteFileW(GbkToWide(path).c_str()) != FALSE;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  HANDLE h = CreateFileW(GbkToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  HANDLE h = CreateFileW(GbkToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(h);
  return true;
}

bool ReadFirstLine(const std::string& path, std::string& line) {
  HANDLE h = CreateFileW(GbkToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
    if (bytes.find('\n') != std::string::npos || bytes.size() > 65536) break;
  }
  CloseHandle(h);
  std::size_t end = bytes.find_first_of("\r\n");
  line = bytes.substr(0, end);
  return true;
}

}  // namespace anz
