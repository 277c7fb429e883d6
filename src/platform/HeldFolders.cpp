#include "platform/HeldFolders.h"

#include <winternl.h>

#include <cstddef>
#include <cstring>

#include "base/PathSteps.h"

namespace anz {
namespace {

bool IsPlainFolder(HANDLE folder) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder, &info)) return false;
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
         FILE_ATTRIBUTE_DIRECTORY;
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

// Only ntdll opens a name inside an open folder; it is in every process,
// and its calls are looked up rather than imported (the shipped programs
// import nothing from it).
using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                          PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtQueryDirectoryFileCall = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                                  FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);
using StatusToErrorCall = ULONG(NTAPI*)(NTSTATUS);
using NtSetInformationFileCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);

struct NtFileCalls {
  NtCreateFileCall Create = nullptr;
  NtQueryDirectoryFileCall QueryDirectory = nullptr;
  StatusToErrorCall ToError = nullptr;
  NtSetInformationFileCall SetInformation = nullptr;
};

template <typename Call>
Call NtdllCall(const char* name) {
  return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

bool LoadNtFileCalls(NtFileCalls& nt, unsigned long& error) {
  nt.Create = NtdllCall<NtCreateFileCall>("NtCreateFile");
  nt.QueryDirectory = NtdllCall<NtQueryDirectoryFileCall>("NtQueryDirectoryFile");
  nt.ToError = NtdllCall<StatusToErrorCall>("RtlNtStatusToDosError");
  nt.SetInformation = NtdllCall<NtSetInformationFileCall>("NtSetInformationFile");
  error = ERROR_PROC_NOT_FOUND;
  return nt.Create && nt.QueryDirectory && nt.ToError && nt.SetInformation;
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

const NtFileCalls* Nt(unsigned long& error) {
  static NtFileCalls calls;
  static const bool loaded = LoadNtFileCalls(calls, error);
  error = ERROR_PROC_NOT_FOUND;
  return loaded ? &calls : nullptr;
}

}  // namespace

HeldFolders::~HeldFolders() {
  for (HANDLE folder : held_) CloseHandle(folder);
}

bool HeldFolders::HoldFoldersOf(const std::wstring& path, unsigned long& error) { return Hold(path, false, error); }

bool HeldFolders::HoldFolder(const std::wstring& folder, unsigned long& error) { return Hold(folder, true, error); }

bool HeldFolders::Hold(const std::wstring& path, bool withLast, unsigned long& error) {
  const NtFileCalls* nt = Nt(error);
  std::wstring full;
  if (!nt || !FullPath(path, full, error)) return false;
  PathSteps steps;
  // A path to a file that ends in a separator names a folder, not a file.
  if (!SplitPathSteps(full, steps) || (!withLast && (steps.Names.empty() || full.back() == L'\\' || full.back() == L'/'))) {
    error = ERROR_INVALID_NAME;
    return false;
  }
  const std::size_t count = withLast ? steps.Names.size() : steps.Names.size() - 1;
  name_ = withLast ? std::wstring() : steps.Names.back();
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
    NTSTATUS status = OpenInside(*nt, held_.back(), steps.Names[i], kFolderAccess, kFolderSharing, FILE_OPEN,
                                 FILE_DIRECTORY_FILE, folder, nullptr);
    if (!Succeeded(status)) {
      // A missing folder on the way, as the system names it for a whole path.
      error = status == kNameNotFound ? ERROR_PATH_NOT_FOUND : nt->ToError(status);
      return false;
    }
    bool reparse = false;
    status = ListedAsReparsePoint(*nt, held_.back(), steps.Names[i], reparse);
    held_.push_back(folder);
    if (!Succeeded(status)) {
      error = nt->ToError(status);
      return false;
    }
    if (reparse || !IsPlainFolder(folder)) {
      error = ERROR_CANT_ACCESS_FILE;
      return false;
    }
  }
  return true;
}

unsigned long HeldFolders::OpenFileInside(const std::wstring& name, ACCESS_MASK access, ULONG sharing,
                                          ULONG disposition, HANDLE& file, bool* created) {
  unsigned long error = 0;
  const NtFileCalls* nt = Nt(error);
  file = INVALID_HANDLE_VALUE;
  if (!nt || held_.empty()) return nt ? ERROR_INVALID_HANDLE : error;
  ULONG_PTR information = 0;
  NTSTATUS status = OpenInside(*nt, held_.back(), name, access | SYNCHRONIZE, sharing, disposition,
                               FILE_NON_DIRECTORY_FILE, file, &information);
  if (!Succeeded(status)) return nt->ToError(status);
  if (created) *created = information == FILE_CREATED;
  bool reparse = false;
  status = ListedAsReparsePoint(*nt, held_.back(), name, reparse);
  if (!Succeeded(status) || reparse) {
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    return Succeeded(status) ? ERROR_CANT_ACCESS_FILE : nt->ToError(status);
  }
  return 0;
}

namespace {

// The information classes and records of NtSetInformationFile used here,
// as the system lays them out.
constexpr FILE_INFORMATION_CLASS kBasicInformation = static_cast<FILE_INFORMATION_CLASS>(4);
constexpr FILE_INFORMATION_CLASS kRenameInformation = static_cast<FILE_INFORMATION_CLASS>(10);
constexpr FILE_INFORMATION_CLASS kDispositionInformation = static_cast<FILE_INFORMATION_CLASS>(13);
struct BasicInformation {
  LARGE_INTEGER CreationTime, LastAccessTime, LastWriteTime, ChangeTime;  // 0: left as they are
  ULONG FileAttributes;
};
struct RenameHead {
  BOOLEAN ReplaceIfExists;
  HANDLE RootDirectory;
  ULONG FileNameLength;
};

unsigned long SetInformation(const NtFileCalls& nt, HANDLE file, void* data, ULONG size, FILE_INFORMATION_CLASS what) {
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = nt.SetInformation(file, &io, data, size, what);
  return Succeeded(status) ? 0 : nt.ToError(status);
}

// Takes the read-only mark off, so that the file can be replaced or deleted.
unsigned long MakePlain(const NtFileCalls& nt, HANDLE file) {
  BasicInformation basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetInformation(nt, file, &basic, sizeof basic, kBasicInformation);
}

}  // namespace

unsigned long HeldFolders::MoveFileInto(HeldFolders& from, const std::wstring& fromName, const std::wstring& toName) {
  unsigned long error = 0;
  const NtFileCalls* nt = Nt(error);
  if (!nt || held_.empty()) return nt ? ERROR_INVALID_HANDLE : error;
  HANDLE file = INVALID_HANDLE_VALUE;
  error = from.OpenFileInside(fromName, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, file);
  if (error) return error;
  // A read-only file of that name (a new copy the run made so) is replaced too.
  HANDLE target = INVALID_HANDLE_VALUE;
  if (!OpenFileInside(toName, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      FILE_OPEN, target)) {
    MakePlain(*nt, target);
    CloseHandle(target);
  }
  std::vector<unsigned char> rename(sizeof(RenameHead) + toName.size() * sizeof(wchar_t) + sizeof(wchar_t), 0);
  RenameHead head{TRUE, held_.back(), static_cast<ULONG>(toName.size() * sizeof(wchar_t))};
  std::memcpy(rename.data(), &head, sizeof head);
  std::memcpy(rename.data() + offsetof(RenameHead, FileNameLength) + sizeof(ULONG), toName.c_str(),
              toName.size() * sizeof(wchar_t));
  error = SetInformation(*nt, file, rename.data(), static_cast<ULONG>(rename.size()), kRenameInformation);
  CloseHandle(file);
  return error;
}

unsigned long HeldFolders::DeleteFileInside(const std::wstring& name) {
  unsigned long error = 0;
  const NtFileCalls* nt = Nt(error);
  if (!nt || held_.empty()) return nt ? ERROR_INVALID_HANDLE : error;
  HANDLE file = INVALID_HANDLE_VALUE;
  error = OpenFileInside(name, DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         FILE_OPEN, file);
  if (error) return error;
  MakePlain(*nt, file);
  BOOLEAN remove = TRUE;
  error = SetInformation(*nt, file, &remove, sizeof remove, kDispositionInformation);
  CloseHandle(file);
  return error;
}

}  // namespace anz
