#include "base/AdminFolder.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "base/LogLine.h"
#include "base/NewFolder.h"
#include "text/Encoding.h"
#include "text/SystemNames.h"

namespace anz {
namespace {

struct VolumeFolder {
  std::wstring Volume, Folder;  // both with a trailing backslash
  HANDLE Held;
};

// One for the process, made at its first use: a test program places the
// folder from a static object's constructor, before this file's own
// statics would be made.
struct Folders {
  std::wstring ParentForTests;
  std::wstring Machine;  // with a trailing backslash, once checked
  HANDLE Held = INVALID_HANDLE_VALUE;
  std::string Note;
  std::vector<VolumeFolder> Volumes;
};

Folders& State() {
  static Folders folders;
  return folders;
}

std::string SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!sid || !ConvertSidToStringSidW(sid, &text)) return "?";
  std::string result = WideToGbk(text);
  LocalFree(text);
  return result;
}

// Wine keeps no owners or access lists: it reports the one Unix account,
// under which every program of the prefix runs, as the owner of every file,
// and the rights from the Unix mode. There that account is the administrator.
std::string PlatformAdministrator() {
  static const std::string account = [] {
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return std::string();
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    const bool read = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    return read ? SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : std::string();
  }();
  return account;
}

HANDLE OpenItself(const std::wstring& path, DWORD share) {
  return CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The folder opened as `path` names it. Its name is asked too: Wine opens
// what a Linux symbolic link points to however it is asked, and shows the
// link only in the path's own attributes. The handle, opened first and
// held without delete sharing, keeps the name on the object it opened.
std::string HandleDistrust(HANDLE handle, const std::wstring& path) {
  FolderFacts facts;
  if (!ReadFolderFacts(handle, facts)) return WithSystemError("its rights cannot be read", GetLastError());
  const DWORD named = GetFileAttributesW(path.c_str());
  if (named == INVALID_FILE_ATTRIBUTES || (named & FILE_ATTRIBUTE_REPARSE_POINT)) facts.Reparse = true;
  return FolderDistrust(facts, PlatformAdministrator());
}

std::wstring AdminFolderPath() {
  if (!State().ParentForTests.empty()) return State().ParentForTests + L"\\Anzhuang";
  wchar_t windows[MAX_PATH + 1];
  const UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return std::wstring();
  std::wstring path(windows, n);
  if (path.back() != L'\\') path += L'\\';
  return path + L"Temp\\Anzhuang";
}

}  // namespace

bool ReadDescriptorFacts(PSECURITY_DESCRIPTOR descriptor, FolderFacts& facts) {
  PSID owner = nullptr;
  PACL list = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted))
    return false;
  facts.Owner = owner ? SidText(owner) : "nobody";
  facts.HasAccessList = present && list != nullptr;
  facts.Entries.clear();
  for (DWORD i = 0; facts.HasAccessList && i < list->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(list, i, &ace)) return false;  // an entry not read could allow anything
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(ace);
    AccessEntry entry;
    switch (header->AceType) {
      case ACCESS_ALLOWED_ACE_TYPE:
      case ACCESS_DENIED_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        // These three share one layout: header, mask, SID.
        const auto* plain = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        entry.Allows = header->AceType != ACCESS_DENIED_ACE_TYPE;
        entry.Mask = plain->Mask;
        entry.Sid = SidText(const_cast<DWORD*>(&plain->SidStart));
        break;
      }
      case ACCESS_DENIED_OBJECT_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        continue;  // grants nothing
      default:
        // An allowing entry of a layout not read here: taken to let anyone
        // do anything, so that it can only make the folder untrusted.
        entry.Mask = 0xFFFFFFFFu;
        entry.Sid = "an entry of type " + std::to_string(header->AceType);
    }
    facts.Entries.push_back(entry);
  }
  return true;
}

bool ReadFolderFacts(HANDLE folder, FolderFacts& facts) {
  facts = FolderFacts();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder, &info)) return false;
  facts.Folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.Reparse = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD rc = GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return false;
  }
  const bool read = ReadDescriptorFacts(descriptor, facts);
  LocalFree(descriptor);
  return read;
}

std::string FolderPathDistrust(const std::wstring& path) {
  HANDLE handle = OpenItself(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (handle == INVALID_HANDLE_VALUE) return WithSystemError("it cannot be opened", GetLastError());
  std::string why = HandleDistrust(handle, path);
  CloseHandle(handle);
  return why;
}

namespace {

// Makes `path` with rights for administrators and SYSTEM only, or takes the
// one there, and checks it through a handle that it then keeps, shared for
// reading and writing but not for deleting: while it is held, nobody can
// rename or remove the folder. One that fails the check is moved aside and
// the folder made anew. False, with the reason in `problem`, when none can
// be had.
bool MakeCheckedFolder(const std::wstring& path, HANDLE& held, std::string& problem) {
  const std::string shown = WideToGbk(path);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const bool made = MakeNewFolder(path.c_str(), true);
    if (!made && GetLastError() != ERROR_ALREADY_EXISTS) {
      problem = WithSystemError("the folder " + shown + " cannot be made", GetLastError());
      return false;
    }
    HANDLE handle = OpenItself(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const bool opened = handle != INVALID_HANDLE_VALUE;
    std::string why;
    if (!opened) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        problem = WithSystemError("the folder " + shown + " cannot be opened", error);
        return false;
      }
      // Gone since it was made, or a link to nothing: made again after
      // whatever holds the name is moved aside.
      why = "it leads nowhere";
    } else {
      why = HandleDistrust(handle, path);
      if (why.empty()) {
        held = handle;
        return true;
      }
      CloseHandle(handle);
      // Made just now and still not trusted: this volume (a share, say)
      // cannot give it the rights; trying again would give the same.
      if (made) {
        RemoveDirectoryW(path.c_str());
        problem = "the folder " + shown + " cannot be made safe here: " + why;
        return false;
      }
    }
    const std::wstring aside = path + L"." + GbkToWide(NewGuidName()) + L".untrusted";
    if (!MoveFileExW(path.c_str(), aside.c_str(), 0)) {
      // A link to nothing, which Wine cannot rename (it moves what a link
      // points to), holds nothing to keep: its name is removed.
      if (!opened) {
        const bool removed = DeleteFileW(path.c_str()) || RemoveDirectoryW(path.c_str());
        const DWORD error = GetLastError();
        if (removed || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
      }
      problem = WithSystemError("the folder " + shown + " is not safe (" + why + ") and cannot be moved aside",
                                GetLastError());
      return false;
    }
    State().Note += (State().Note.empty() ? "" : "; ") + std::string("the folder ") + shown + " was moved aside to " +
             WideToGbk(aside) + ": " + why;
  }
  problem = "no folder that only administrators can change could be made at " + shown + " (" + TakeAdminFolderNote() +
            ")";
  return false;
}


}  // namespace

const std::wstring& AdminFolder(std::string& problem) {
  if (!State().Machine.empty()) return State().Machine;
  const std::wstring path = AdminFolderPath();
  if (path.empty()) {
    problem = "the Windows folder cannot be found";
    return State().Machine;
  }
  if (MakeCheckedFolder(path, State().Held, problem)) {
    State().Machine = path + L"\\";
    return State().Machine;
  }
  // Anyone may make names in the Windows folder's Temp: one who holds this
  // name open, or takes it again at once, must not stop every elevated run.
  // This run then uses a folder of a fresh name; a journal it leaves there
  // is not found by later runs, which the log says.
  const std::wstring fresh = path + L"." + GbkToWide(NewGuidName());
  std::string again;
  if (!MakeCheckedFolder(fresh, State().Held, again)) {
    problem += "; " + again;
    return State().Machine;
  }
  State().Note += (State().Note.empty() ? "" : "; ") + problem + ": this run keeps its files in " +
                  WideToGbk(fresh) + ", where later runs will not look";
  State().Machine = fresh + L"\\";
  return State().Machine;
}

namespace {

// Where `path` really lies: a junction or a mounted volume on the way may
// lead to another volume than its letter says. As given when the system
// cannot tell (before Windows 6, or a path that cannot be opened).
std::wstring RealPathOf(const std::wstring& path) {
  using FinalPath = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  static const FinalPath finalPath = reinterpret_cast<FinalPath>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
  if (!finalPath) return path;
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring real(MAX_PATH * 2, L'\0');
  const DWORD n = finalPath(file, real.data(), static_cast<DWORD>(real.size()), 0 /* FILE_NAME_NORMALIZED, VOLUME_NAME_DOS */);
  CloseHandle(file);
  if (n == 0 || n >= real.size()) return path;
  real.resize(n);
  // "\\?\C:\..." is the path "C:\..."; a share ("\\?\UNC\...") stays as it is.
  if (real.size() > 6 && real.compare(0, 4, L"\\\\?\\") == 0 && real[5] == L':') real.erase(0, 4);
  return real;
}

// The root of the volume `path` lies on, with a trailing backslash; empty
// when the system cannot tell.
std::wstring VolumeRootOf(const std::wstring& path) {
  wchar_t volume[MAX_PATH + 1];
  if (!GetVolumePathNameW(path.c_str(), volume, MAX_PATH + 1)) return std::wstring();
  std::wstring root = volume;
  if (!root.empty() && root.back() != L'\\') root += L'\\';
  return root;
}

}  // namespace

std::wstring AdminFolderOnVolumeOf(const std::wstring& given, std::string& problem) {
  const std::wstring path = RealPathOf(given);
  const std::wstring root = VolumeRootOf(path);
  if (root.empty()) {
    problem = WithSystemError("the volume of " + WideToGbk(path) + " cannot be found", GetLastError());
    return std::wstring();
  }
  for (const VolumeFolder& known : State().Volumes)
    if (lstrcmpiW(known.Volume.c_str(), root.c_str()) == 0) return known.Folder;
  DWORD flags = 0;
  if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
      !(flags & FILE_PERSISTENT_ACLS)) {
    problem = "the volume " + WideToGbk(root) + " keeps no rights";
    return std::wstring();
  }
  const std::wstring& tests = State().ParentForTests;
  const bool forTests = !tests.empty() && lstrcmpiW(VolumeRootOf(tests).c_str(), root.c_str()) == 0;
  const std::wstring folder = (forTests ? tests + L"\\" : root) + GbkToWide(kBackupFolderName);
  HANDLE held = INVALID_HANDLE_VALUE;
  if (!MakeCheckedFolder(folder, held, problem)) return std::wstring();
  State().Volumes.push_back({root, folder + L"\\", held});
  return State().Volumes.back().Folder;
}

void ReleaseVolumeAdminFolders() {
  for (const VolumeFolder& known : State().Volumes) {
    CloseHandle(known.Held);
    RemoveDirectoryW(known.Folder.c_str());  // only when empty: another run's backups stay
  }
  State().Volumes.clear();
}

std::string TakeAdminFolderNote() {
  std::string note;
  note.swap(State().Note);
  return note;
}

bool KeepsRunFilesForAdministrators() {
  static const bool elevated = ProcessIsElevated();
  return elevated;
}

std::string RunFilesFolder(std::string& problem) {
  if (!KeepsRunFilesForAdministrators()) {
    std::string temp = TempFolderPath();
    if (temp.empty())
      problem = "the temporary folder cannot be used: Windows gives none, or its path holds characters "
                "outside the Chinese character set and has no short form";
    return temp;
  }
  const std::wstring& folder = AdminFolder(problem);
  if (folder.empty()) return std::string();
  std::string path = SystemPathToGbk(folder);
  if (path.empty()) problem = "the path of the folder " + WideToGbk(folder) + " cannot be used";
  return path;
}

void PlaceAdminFolderForTests(const std::wstring& parent) {
  State().ParentForTests = parent;
  if (State().Held != INVALID_HANDLE_VALUE) CloseHandle(State().Held);
  State().Held = INVALID_HANDLE_VALUE;
  State().Machine.clear();
}

}  // namespace anz
