#include "win/TestSupport.h"

#include <windows.h>

#include <sddl.h>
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

namespace {

// Wine's own calls, which Windows does not have: the Linux path of a file,
// and a Linux program run to its end.
using UnixFileNameCall = char*(CDECL*)(LPCWSTR);
using UnixSpawnCall = LONG(CDECL*)(char* const*, int);

std::string UnixPath(const std::wstring& path) {
  const auto call = reinterpret_cast<UnixFileNameCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* name = call ? call(path.c_str()) : nullptr;
  if (!name) return std::string();
  std::string result = name;
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

bool RunLinuxProgram(std::vector<std::string> arguments) {
  const auto spawn = reinterpret_cast<UnixSpawnCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
  if (!spawn) return false;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return spawn(argv.data(), 1) == 0;
}

bool IsReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool MakeFolderEveryoneMayChange(const std::wstring& folder) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1,
                                                            &attributes.lpSecurityDescriptor, nullptr))
    return false;
  const bool made = CreateDirectoryW(folder.c_str(), &attributes) != FALSE;
  LocalFree(attributes.lpSecurityDescriptor);
  if (!made) return false;
  // Wine keeps no access lists: the Unix mode is what it reports.
  const std::string unix = UnixPath(folder);
  return unix.empty() || RunLinuxProgram({"/bin/chmod", "0777", unix});
}

ScopedSymbolicLink::ScopedSymbolicLink(const std::wstring& link, const std::wstring& target, bool folder)
    : link_(link), folder_(folder) {
  const DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE (Windows 10)
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | unprivileged) &&
      IsReparsePoint(link)) {
    made_ = true;
    return;
  }
  const std::string from = UnixPath(target), to = UnixPath(link);
  // -T: an existing folder of the link's name is not entered.
  if (from.empty() || to.empty() || !RunLinuxProgram({"/bin/ln", "-s", "-T", from, to})) return;
  linux_ = made_ = IsReparsePoint(link);
  // Wine shows a link to a file as that file: it stands in for nothing.
  if (!made_) RunLinuxProgram({"/bin/rm", "-f", to});
}

ScopedSymbolicLink::~ScopedSymbolicLink() {
  if (!made_) return;
  if (linux_)
    RunLinuxProgram({"/bin/rm", "-f", UnixPath(link_)});
  else if (folder_)
    RemoveDirectoryW(link_.c_str());
  else
    DeleteFileW(link_.c_str());
}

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
