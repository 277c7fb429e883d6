#include "win/TestSupport.h"

#include <windows.h>

#include <shellapi.h>

#include "base/File.h"
#include "platform/Files.h"
#include "text/Encoding.h"
#include "text/SystemNames.h"

namespace anz {

std::string FileContent(const std::string& path) {
  std::string bytes;
  TryReadFileBytes(path, bytes);
  return bytes;
}

TempFolder::TempFolder() : path_(TempFolderPath() + "anz-test-" + NewGuidName()) {
  CreateFolderChain(path_);
}

void DeleteFolderTree(const std::string& path) {
  std::wstring from = GbkToWide(path);
  from.push_back(L'\0');  // the list ends with two zeros
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  SHFileOperationW(&op);
}

TempFolder::~TempFolder() { DeleteFolderTree(path_); }

namespace {
const wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
}  // namespace

std::wstring ShortPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH] = {};
  DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

ScopedUnicodeShellFolder::ScopedUnicodeShellFolder(const wchar_t* valueName)
    : name_(valueName), root_(L"C:\\users\\J\u00F6rg-" + GbkToWide(NewGuidName())), path_(root_ + L"\\" + name_) {
  CreateDirectoryW(root_.c_str(), nullptr);
  CreateDirectoryW(path_.c_str(), nullptr);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kUserShellFolders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  wchar_t saved[MAX_PATH] = {};
  DWORD size = sizeof saved - sizeof(wchar_t);
  had_ = RegQueryValueExW(key, name_.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(saved), &size) == ERROR_SUCCESS;
  saved_ = saved;
  RegSetValueExW(key, name_.c_str(), 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path_.c_str()),
                 static_cast<DWORD>((path_.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

ScopedUnicodeShellFolder::~ScopedUnicodeShellFolder() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUserShellFolders, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    if (had_)
      RegSetValueExW(key, name_.c_str(), 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(saved_.c_str()),
                     static_cast<DWORD>((saved_.size() + 1) * sizeof(wchar_t)));
    else
      RegDeleteValueW(key, name_.c_str());
    RegCloseKey(key);
  }
  std::wstring from = root_;
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  SHFileOperationW(&op);
}

}  // namespace anz
