#include "platform/InstallLog.h"

#include <windows.h>

#include <winternl.h>

#include <cstddef>
#include <vector>

#include "base/LogHeader.h"
#include "base/LogLine.h"
#include "base/NewFolder.h"
#include "base/PathSteps.h"
#include "text/Encoding.h"
#include "text/SystemNames.h"

namespace anz {
namespace {

HANDLE gLog = INVALID_HANDLE_VALUE;
// /LOG without a name: the lines wait here until the product names the file.
bool gHolding = false;
std::string gHeld, gFallbackProduct, gKind;

// What the log may be written over: a file of one name only, no link or
// other reparse point (which an elevated run would follow into a file the
// user could not write) and no second name of another file.
bool IsPlainFile(HANDLE file, bool created) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
    return false;
  return created || info.nNumberOfLinks == 1;
}

bool IsPlainFolder(HANDLE folder) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder, &info)) return false;
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
         FILE_ATTRIBUTE_DIRECTORY;
}

// A name someone else holds: it exists (a file, a folder, a link), or it is
// being deleted, which the system reports as access denied.
bool NameTaken(unsigned long error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
}

// The path as the system would read it: made whole against the current
// folder, "/" turned into "\", "." and ".." resolved.
bool FullPath(const std::wstring& path, std::wstring& full, unsigned long& error) {
  DWORD size = MAX_PATH + 1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    full.assign(size, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (n == 0) {
      error = GetLastError();
      return false;
    }
    if (n < size) {
      full.resize(n);
      return true;
    }
    size = n;
  }
  error = ERROR_BUFFER_OVERFLOW;
  return false;
}

// The elevated run's way to its log. Handing a whole path to the system
// follows every junction and link on the way, and a folder the user owns
// anywhere on it may be one, or be made one later, leading the run into an
// administrator's folder. So the path is walked from its root: each name is
// opened inside the folder opened before it (never by the whole path again,
// so a folder turned into a link after its check is not followed), checked
// to be a plain folder and held without delete sharing, which keeps it from
// being renamed, removed or replaced, until the log file itself is open.
//
// Only ntdll opens a name inside an open folder; it is in every process,
// and its calls are looked up rather than imported (the shipped programs
// import nothing from it).
using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                          PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtQueryDirectoryFileCall = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                                  FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);
using StatusToErrorCall = ULONG(NTAPI*)(NTSTATUS);

struct NtFileCalls {
  NtCreateFileCall Create = nullptr;
  NtQueryDirectoryFileCall QueryDirectory = nullptr;
  StatusToErrorCall ToError = nullptr;
};

template <typename Call>
Call NtdllCall(const char* name) {
  return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

bool LoadNtFileCalls(NtFileCalls& nt, unsigned long& error) {
  nt.Create = NtdllCall<NtCreateFileCall>("NtCreateFile");
  nt.QueryDirectory = NtdllCall<NtQueryDirectoryFileCall>("NtQueryDirectoryFile");
  nt.ToError = NtdllCall<StatusToErrorCall>("RtlNtStatusToDosError");
  error = ERROR_PROC_NOT_FOUND;
  return nt.Create && nt.QueryDirectory && nt.ToError;
}

constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034L);  // STATUS_OBJECT_NAME_NOT_FOUND
constexpr NTSTATUS kNameInvalid = static_cast<NTSTATUS>(0xC0000033L);   // STATUS_OBJECT_NAME_INVALID
constexpr NTSTATUS kBufferOverflow = static_cast<NTSTATUS>(0x80000005L);  // STATUS_BUFFER_OVERFLOW
bool Succeeded(NTSTATUS status) { return status >= 0; }

// Each folder of the walk: it may be read and written in by others while
// held, never renamed or deleted.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// One entry as NtQueryDirectoryFile lists it (FILE_DIRECTORY_INFORMATION).
struct DirectoryEntry {
  ULONG NextEntryOffset, FileIndex;
  LARGE_INTEGER CreationTime, LastAccessTime, LastWriteTime, ChangeTime, EndOfFile, AllocationSize;
  ULONG FileAttributes, FileNameLength;
  WCHAR FileName[1];
};
static_assert(offsetof(DirectoryEntry, FileAttributes) == 56, "the entry's layout is the system's");

bool AsNtName(const std::wstring& name, UNICODE_STRING& text) {
  if (name.size() > 0x7FFF) return false;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  return true;
}

// Opens `name` inside `folder`: the name itself, never what a link of that
// name points to.
NTSTATUS OpenInside(const NtFileCalls& nt, HANDLE folder, const std::wstring& name, ACCESS_MASK access,
                    ULONG sharing, ULONG disposition, ULONG options, HANDLE& opened, ULONG_PTR* information) {
  opened = INVALID_HANDLE_VALUE;
  UNICODE_STRING text;
  if (!AsNtName(name, text)) return kNameInvalid;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status = nt.Create(&handle, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, sharing,
                                    disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT,
                                    nullptr, 0);
  if (!Succeeded(status)) return status;
  opened = handle;
  if (information) *information = io.Information;
  return status;
}

// Whether `folder` lists `name` as a reparse point. Wine opens what a Linux
// symbolic link points to however it is asked, and shows the link only in
// its folder's entries; on Windows the opened name's own attributes already
// tell. The first name a folder handle is asked about stays its filter, so
// each held folder is asked about one name only: the next on the path.
NTSTATUS ListedAsReparsePoint(const NtFileCalls& nt, HANDLE folder, const std::wstring& name, bool& reparse) {
  UNICODE_STRING text;
  if (!AsNtName(name, text)) return kNameInvalid;
  alignas(8) unsigned char buffer[sizeof(DirectoryEntry) + 2 * MAX_PATH * sizeof(WCHAR)];
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = nt.QueryDirectory(folder, nullptr, nullptr, nullptr, &io, buffer, sizeof buffer,
                                            FileDirectoryInformation, TRUE, &text, TRUE);
  // A name too long for the buffer still comes with its attributes.
  if (!Succeeded(status) && status != kBufferOverflow) return status;
  reparse = (reinterpret_cast<const DirectoryEntry*>(buffer)->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return 0;
}

// The folders of one path, from its root down, open and checked, held until
// this goes.
class HeldFolders {
 public:
  explicit HeldFolders(const NtFileCalls& nt) : nt_(nt) {}
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;
  ~HeldFolders() {
    for (HANDLE folder : held_) CloseHandle(folder);
  }

  // Opens the root of `steps` and its first `count` names. False with the
  // error; ERROR_CANT_ACCESS_FILE when one of them is no plain folder (a
  // junction, a link, another reparse point).
  bool Open(const PathSteps& steps, std::size_t count, unsigned long& error) {
    HANDLE root = CreateFileW(steps.Root.c_str(), kFolderAccess, kFolderSharing, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (root == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      return false;
    }
    held_.push_back(root);
    if (!IsPlainFolder(root)) {
      error = ERROR_CANT_ACCESS_FILE;
      return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
      HANDLE folder;
      NTSTATUS status = OpenInside(nt_, Innermost(), steps.Names[i], kFolderAccess, kFolderSharing, FILE_OPEN,
                                   FILE_DIRECTORY_FILE, folder, nullptr);
      if (!Succeeded(status)) {
        // A missing folder on the way, as the system names it for a whole path.
        error = status == kNameNotFound ? ERROR_PATH_NOT_FOUND : nt_.ToError(status);
        return false;
      }
      bool reparse = false;
      status = ListedAsReparsePoint(nt_, Innermost(), steps.Names[i], reparse);
      held_.push_back(folder);
      if (!Succeeded(status)) {
        error = nt_.ToError(status);
        return false;
      }
      if (reparse || !IsPlainFolder(folder)) {
        error = ERROR_CANT_ACCESS_FILE;
        return false;
      }
    }
    return true;
  }

  HANDLE Innermost() const { return held_.back(); }

 private:
  const NtFileCalls& nt_;
  std::vector<HANDLE> held_;
};

// Opens (or creates) the file `path` names through held folders, never a
// link as the file itself; `created` tells whether it is new.
bool OpenThroughHeldFolders(const std::wstring& path, HANDLE& file, bool& created, unsigned long& error) {
  NtFileCalls nt;
  std::wstring full;
  if (!LoadNtFileCalls(nt, error) || !FullPath(path, full, error)) return false;
  PathSteps steps;
  // A path that ends in a separator names a folder, not a file.
  if (!SplitPathSteps(full, steps) || steps.Names.empty() || full.back() == L'\\' || full.back() == L'/') {
    error = ERROR_INVALID_NAME;
    return false;
  }
  HeldFolders folders(nt);
  if (!folders.Open(steps, steps.Names.size() - 1, error)) return false;
  ULONG_PTR information = 0;
  NTSTATUS status = OpenInside(nt, folders.Innermost(), steps.Names.back(),
                               GENERIC_WRITE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ, FILE_OPEN_IF,
                               FILE_NON_DIRECTORY_FILE, file, &information);
  if (!Succeeded(status)) {
    error = nt.ToError(status);
    return false;
  }
  created = information == FILE_CREATED;
  bool reparse = false;
  status = ListedAsReparsePoint(nt, folders.Innermost(), steps.Names.back(), reparse);
  if (!Succeeded(status) || reparse) {
    error = Succeeded(status) ? ERROR_CANT_ACCESS_FILE : nt.ToError(status);
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    return false;
  }
  return true;
}

}  // namespace

// The name itself is opened, never what a link there points to; a file
// that was there is emptied only once it is known to be a plain one. An
// elevated run also takes no link on the way to it (OpenThroughHeldFolders);
// an unelevated one may: what it can reach, the user can anyway.
bool OpenInstallLog(const std::wstring& path, unsigned long& error) {
  CloseInstallLog();
  HANDLE file = INVALID_HANDLE_VALUE;
  bool created = false;
  if (ProcessIsElevated()) {
    if (!OpenThroughHeldFolders(path, file, created, error)) return false;
  } else {
    file = CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      return false;
    }
    created = GetLastError() != ERROR_ALREADY_EXISTS;
  }
  if (!IsPlainFile(file, created)) {
    CloseHandle(file);
    error = ERROR_CANT_ACCESS_FILE;
    return false;
  }
  if (!created && !SetEndOfFile(file)) {
    error = GetLastError();
    CloseHandle(file);
    return false;
  }
  gLog = file;
  error = 0;
  return true;
}

bool InstallLogOpen() { return gLog != INVALID_HANDLE_VALUE; }

void CloseInstallLog() {
  gHolding = false;
  gHeld.clear();
  if (gLog != INVALID_HANDLE_VALUE) CloseHandle(gLog);
  gLog = INVALID_HANDLE_VALUE;
}

void LogAction(const std::string& text) {
  if (gLog == INVALID_HANDLE_VALUE && !gHolding) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  LogTime time{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
  std::string line = FormatLogLine(time, GbkToUtf8(text));
  if (gLog == INVALID_HANDLE_VALUE) {
    gHeld += line;
    return;
  }
  DWORD written = 0;
  // A line the disk refuses is lost; the run does not stop for its log.
  WriteFile(gLog, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace anz

namespace anz {

void EndInstallLog(int exitCode) {
  // The product never became known (a damaged package): the log is named
  // after the program instead.
  unsigned long error = 0;
  if (gHolding && gLog == INVALID_HANDLE_VALUE) OpenNumberedInstallLog(gFallbackProduct, error);
  LogAction("exit code " + std::to_string(exitCode));
  if (gLog != INVALID_HANDLE_VALUE) FlushFileBuffers(gLog);
  CloseInstallLog();
}

void HoldLogLines(const std::string& fallbackProduct, const char* kind) {
  CloseInstallLog();
  gHolding = true;
  gFallbackProduct = fallbackProduct;
  gKind = kind;
}

bool LogLinesHeld() { return gHolding && gLog == INVALID_HANDLE_VALUE; }

// A new file, never one that is there (nor what a link there points to):
// creating fails on any name that exists, and the next is tried. The
// numbers are for people, who find the logs in order; anyone can take all
// of them in advance, so then a name with a random part is made. An
// elevated run creates it inside the temporary folder's held folders: the
// user may point TEMP at a junction.
bool OpenNumberedInstallLog(const std::string& product, unsigned long& error) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH, temp);
  error = n == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW;
  if (n == 0 || n >= MAX_PATH) return false;
  const std::wstring folder(temp, n);
  const bool elevated = ProcessIsElevated();
  NtFileCalls nt;
  if (elevated && !LoadNtFileCalls(nt, error)) return false;
  HeldFolders folders(nt);
  if (elevated) {
    PathSteps steps;
    if (!SplitPathSteps(folder, steps)) {
      error = ERROR_INVALID_NAME;
      return false;
    }
    if (!folders.Open(steps, steps.Names.size(), error)) return false;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  // 0 when created, otherwise the system's error.
  auto create = [&](const std::string& gbkName) -> unsigned long {
    const std::wstring name = GbkToWide(gbkName);
    if (elevated) {
      const NTSTATUS status = OpenInside(nt, folders.Innermost(), name, GENERIC_WRITE | SYNCHRONIZE,
                                         FILE_SHARE_READ, FILE_CREATE, FILE_NON_DIRECTORY_FILE, file, nullptr);
      return Succeeded(status) ? 0 : nt.ToError(status);
    }
    file = CreateFileW((folder + name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  };
  SYSTEMTIME now;
  GetLocalTime(&now);
  const LogTime date{now.wYear, now.wMonth, now.wDay};
  for (int number = 1; number <= 999 && file == INVALID_HANDLE_VALUE; ++number) {
    error = create(NumberedLogName(product, gKind, date, number));
    if (error && !NameTaken(error)) return false;
  }
  for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
    const std::string unique = NewGuidName();
    if (unique.empty()) continue;  // no random bytes this time
    error = create(TaggedLogName(product, gKind, date, unique));
    if (error && !NameTaken(error)) return false;
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  error = 0;
  gLog = file;
  gHolding = false;
  DWORD written = 0;
  WriteFile(gLog, gHeld.data(), static_cast<DWORD>(gHeld.size()), &written, nullptr);
  gHeld.clear();
  return true;
}

}  // namespace anz
