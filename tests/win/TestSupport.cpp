#include "win/TestSupport.h"

#include <windows.h>

#include <shellapi.h>

#include "base/AdminFolder.h"
#include "base/File.h"
#include "platform/Files.h"
#include "text/Encoding.h"
#include "text/SystemNames.h"

namespace anz {
namespace {

// Each test program works in a temporary folder of its own, removed when it
// ends: ctest runs them side by side, and what a run keeps there (its
// journal) is named from the product alone, which the tests share. A death
// test's child process inherits its parent's folder (the variable names it).
class OwnTemporaryFolder {
 public:
  OwnTemporaryFolder() {
    wchar_t inherited[MAX_PATH + 1];
    const DWORD known = GetEnvironmentVariableW(kMarker, inherited, MAX_PATH + 1);
    if (known != 0 && known <= MAX_PATH) {
      PlaceAdminFolderForTests(inherited);
      return;
    }
    wchar_t base[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    if (length == 0 || length > MAX_PATH) return;
    // Wine reuses process numbers, and a test program that was killed
    // leaves its folder: a fresh name every time.
    const std::wstring path = std::wstring(base) + L"anz-tests-" + GbkToWide(NewGuidName());
    if (!CreateDirectoryW(path.c_str(), nullptr)) return;
    if (!SetEnvironmentVariableW(L"TMP", path.c_str()) || !SetEnvironmentVariableW(L"TEMP", path.c_str()) ||
        !SetEnvironmentVariableW(kMarker, path.c_str()))
      return;
    path_ = path;
    // The administrators' folder of an elevated run (every run under Wine)
    // goes there too.
    PlaceAdminFolderForTests(path);
  }
  ~OwnTemporaryFolder() {
    if (!path_.empty()) DeleteFolderTree(WideToGbk(path_));
  }

 private:
  static constexpr const wchar_t* kMarker = L"ANZ_TEST_TEMP";
  std::wstring path_;
};
OwnTemporaryFolder ownTemporaryFolder;

}  // namespace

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
const wchar_t* const kShellFolderKeys[2] = {
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"};

void SetShellFolderValue(const wchar_t* keyPath, const std::wstring& name, const std::wstring* value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  if (value)
    RegSetValueExW(key, name.c_str(), 0, keyPath == kShellFolderKeys[0] ? REG_EXPAND_SZ : REG_SZ,
                   reinterpret_cast<const BYTE*>(value->c_str()),
                   static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
  else
    RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
}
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
  for (int i = 0; i < 2; ++i) {
    wchar_t saved[MAX_PATH] = {};
    DWORD size = sizeof saved - sizeof(wchar_t);
    had_[i] = RegGetValueW(HKEY_CURRENT_USER, kShellFolderKeys[i], name_.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                           RRF_NOEXPAND, nullptr, saved, &size) == ERROR_SUCCESS;
    saved_[i] = saved;
  }
  SetShellFolderValue(kShellFolderKeys[0], name_, &path_);
}

ScopedUnicodeShellFolder::~ScopedUnicodeShellFolder() {
  for (int i = 0; i < 2; ++i) SetShellFolderValue(kShellFolderKeys[i], name_, had_[i] ? &saved_[i] : nullptr);
  std::wstring from = root_;
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  SHFileOperationW(&op);
}

}  // namespace anz
