#include "platform/RunJournalFile.h"

#include <cstring>

#include "base/AdminFolder.h"
#include "base/LogLine.h"
#include "platform/HeldFolders.h"
#include "platform/RegistryRootKey.h"
#include "platform/System.h"
#include "text/Encoding.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"

namespace anz {
namespace {

// FAT keeps creation times to 10 ms and write times to 2 s: a file made in
// the first moments of the run may show a time a little before its start.
constexpr std::uint64_t kTimeSlack = 2 * 10000000ull;

bool IsGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool IsHeld(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

std::uint64_t TimeOf(const FILETIME& time) {
  return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Deletes a file, a read-only one too; one in use is deleted at the next restart.
StepOutcome DeleteNow(const std::wstring& path) {
  if (DeleteFileW(path.c_str())) return StepOutcome::Done;
  DWORD error = GetLastError();
  if (IsGone(error)) return StepOutcome::Missing;
  if (SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL) && DeleteFileW(path.c_str())) return StepOutcome::Done;
  if (MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return StepOutcome::Scheduled;
  return StepOutcome::Failed;
}

// When the file was last changed in any way (its data, times, attributes
// or name): the system's change time, from Windows 6 on; before, its
// creation time. 0 when it cannot be read.
std::uint64_t ChangedAt(const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& data) {
  using Query = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
  static const Query query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFileInformationByHandleEx")));
  if (!query) return TimeOf(data.ftCreationTime);
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  FILE_BASIC_INFO info{};
  const bool read = query(file, FileBasicInfo, &info, sizeof info);
  CloseHandle(file);
  return read ? static_cast<std::uint64_t>(info.ChangeTime.QuadPart) : 0;
}

// Only a file changed since the run began can be the run's: one left as it
// was under that name belongs to someone else and stays. (The run stamps
// its files with the package's times, so their write time says nothing.)
StepOutcome DeleteNewFile(const std::wstring& path, std::uint64_t since) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return StepOutcome::Missing;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return StepOutcome::Failed;
  if (ChangedAt(path, data) + kTimeSlack < since) return StepOutcome::Missing;
  return DeleteNow(path);
}

// An elevated run moves a backup back, or deletes it, only through held
// folders (platform/HeldFolders.h), naming each file inside the held folder
// that holds it: none on the way may be a link, nor be made one while it
// acts, so that a junction swapped into a folder users may change cannot
// lead the move or the delete to another file. What is in use is left to
// the next restart only where users cannot change the folder: a move by
// path at the start of Windows holds nothing.
bool MayWaitForRestart(const std::wstring& path) {
  return !KeepsRunFilesForAdministrators() || FolderPathDistrust(GbkToWide(FolderOf(WideToGbk(path)))).empty();
}

StepOutcome OutcomeOf(unsigned long error) {
  SetLastError(error);
  if (error == 0) return StepOutcome::Done;
  return IsGone(error) ? StepOutcome::Missing : StepOutcome::Failed;
}

StepOutcome DeleteBackup(const std::wstring& backup) {
  if (!KeepsRunFilesForAdministrators()) return DeleteNow(backup);
  HeldFolders way;
  unsigned long error = 0;
  if (!way.HoldFoldersOf(backup, error)) return OutcomeOf(error);
  error = way.DeleteFileInside(way.Name());
  if (IsHeld(error) && MayWaitForRestart(backup) && MoveFileExW(backup.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
    return StepOutcome::Scheduled;
  return OutcomeOf(error);
}

StepOutcome RestoreFile(const std::wstring& path, const std::wstring& backup) {
  unsigned long error = 0;
  if (KeepsRunFilesForAdministrators()) {
    HeldFolders toBackup, toFile;
    if (!toBackup.HoldFoldersOf(backup, error)) return OutcomeOf(error);
    if (!toFile.HoldFoldersOf(path, error)) {
      SetLastError(error);
      return StepOutcome::Failed;  // the file's folder is gone or leads elsewhere: the backup stays
    }
    error = toFile.MoveFileInto(toBackup, toBackup.Name(), toFile.Name());
  } else {
    if (GetFileAttributesW(backup.c_str()) == INVALID_FILE_ATTRIBUTES) return StepOutcome::Missing;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only new copy
    error = MoveFileExW(backup.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
  }
  if (error == 0) return StepOutcome::Done;
  if (IsGone(error)) return OutcomeOf(error);
  if (IsHeld(error) && MayWaitForRestart(path) &&
      MoveFileExW(backup.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT))
    return StepOutcome::Scheduled;
  SetLastError(error);
  return StepOutcome::Failed;
}

StepOutcome RemoveFolder(const std::wstring& path) {
  if (RemoveDirectoryW(path.c_str())) return StepOutcome::Done;
  DWORD error = GetLastError();
  if (IsGone(error)) return StepOutcome::Missing;
  return error == ERROR_DIR_NOT_EMPTY ? StepOutcome::NotEmpty : StepOutcome::Failed;
}

StepOutcome SetValue(const JournalRecord& r, bool restore) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(RegistryKeyOf(r.Root), GbkToWide(r.Path).c_str(), 0, KEY_SET_VALUE, &key);
  if (rc != ERROR_SUCCESS) return IsGone(static_cast<DWORD>(rc)) && !restore ? StepOutcome::Missing : StepOutcome::Failed;
  const std::wstring name = GbkToWide(r.Other);
  const wchar_t* wideName = name.empty() ? nullptr : name.c_str();
  rc = restore ? RegSetValueExW(key, wideName, 0, r.Number, reinterpret_cast<const BYTE*>(r.Data.data()),
                                static_cast<DWORD>(r.Data.size()))
               : RegDeleteValueW(key, wideName);
  RegCloseKey(key);
  if (rc == ERROR_FILE_NOT_FOUND) return StepOutcome::Missing;
  return rc == ERROR_SUCCESS ? StepOutcome::Done : StepOutcome::Failed;
}

StepOutcome RemoveKey(const JournalRecord& r) {
  const std::wstring subkey = GbkToWide(r.Path);
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(RegistryKeyOf(r.Root), subkey.c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return rc == ERROR_FILE_NOT_FOUND ? StepOutcome::Missing : StepOutcome::Failed;
  DWORD subkeys = 0, values = 0;
  rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                        nullptr, nullptr);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return StepOutcome::Failed;
  if (subkeys || values) return StepOutcome::NotEmpty;
  return RegDeleteKeyW(RegistryKeyOf(r.Root), subkey.c_str()) == ERROR_SUCCESS ? StepOutcome::Done
                                                                                : StepOutcome::Failed;
}

// The attributes, and the last-write time when the record holds one.
StepOutcome RestoreStamps(const std::wstring& path, const JournalRecord& r) {
  if (r.Data.size() == sizeof(FILETIME)) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return IsGone(GetLastError()) ? StepOutcome::Missing : StepOutcome::Failed;
    FILETIME time;
    std::memcpy(&time, r.Data.data(), sizeof time);
    const bool set = SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    if (!set) return StepOutcome::Failed;
  }
  if (SetFileAttributesW(path.c_str(), r.Number)) return StepOutcome::Done;
  return IsGone(GetLastError()) ? StepOutcome::Missing : StepOutcome::Failed;
}

// regsvr32 (Number 0) or the service program itself (1), waited for.
StepOutcome RunRegistration(const JournalRecord& r, bool registerIt) {
  if (GetFileAttributesW(GbkToWide(r.Path).c_str()) == INVALID_FILE_ATTRIBUTES) return StepOutcome::Missing;
  const bool server = r.Number == 0;
  const std::string program = server ? SystemProgramPath("regsvr32.exe") : r.Path;
  const std::string arguments = server ? std::string(registerIt ? "/s \"" : "/s /u \"") + r.Path + "\""
                                       : std::string(registerIt ? "-Install" : "-unInstall");
  std::uint32_t code = 0;
  unsigned long error = 0;
  if (program.empty() ||
      StartAndWait(GbkToWide(program), GbkToWide(arguments), code, error) != RelaunchResult::Ended)
    return StepOutcome::Failed;
  return StepOutcome::Done;
}

bool ReadWhole(HANDLE file, std::string& bytes) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || static_cast<std::uint64_t>(size.QuadPart) > kMaxJournalBytes) return false;
  bytes.assign(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  return bytes.empty() ||
         (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size());
}

// A journal no run can carry out is renamed aside: under its own name it
// would keep every later run of the product from making its journal.
void SetAside(const std::string& path, void (*log)(const std::string& line)) {
  const std::string aside = path + "." + NewGuidName() + ".unreadable";
  const bool moved = MoveFileExW(GbkToWide(path).c_str(), GbkToWide(aside).c_str(), 0) != FALSE;
  if (!log) return;
  log(moved ? "the journal " + path + " cannot be read (damaged, or longer than a run writes): set aside as " + aside
            : WithSystemError("the journal " + path + " cannot be read and cannot be set aside", GetLastError()));
}

// An elevated run's backups lie in a folder of their own on each volume,
// which goes once it holds no more (one a run of this process still holds
// stays until that run lets go of it).
void RemoveEmptyBackupFolders(const Journal& journal) {
  std::vector<std::string> folders;
  for (const JournalRecord& r : journal.Records) {
    if (r.Kind != JournalKind::FileReplaced) continue;
    const std::string folder = FolderOf(r.Other);
    if (FileNameOf(folder) != kBackupFolderName) continue;
    bool known = false;
    for (const std::string& f : folders) known = known || f == folder;
    if (!known) folders.push_back(folder);
  }
  for (const std::string& folder : folders) RemoveDirectoryW(GbkToWide(folder).c_str());
}

}  // namespace

std::uint64_t FileTimeNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return TimeOf(now);
}

std::string JournalPathFor(const std::string& productGuid, std::string& problem) {
  const std::string folder = RunFilesFolder(problem);
  return folder.empty() ? folder : folder + JournalFileName(productGuid);
}

std::string UntrustedJournalPathFor(const std::string& productGuid) {
  if (!KeepsRunFilesForAdministrators()) return std::string();
  const std::string temp = TempFolderPath();
  if (temp.empty()) return temp;
  const std::string path = temp + JournalFileName(productGuid);
  return GetFileAttributesW(GbkToWide(path).c_str()) == INVALID_FILE_ATTRIBUTES ? std::string() : path;
}

bool JournalFile::Create(const std::string& path, const JournalHeader& header, unsigned long& error) {
  Close();
  handle_ = CreateFileW(GbkToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  path_ = path;
  const std::vector<std::uint8_t> bytes = EncodeJournalHeader(header);
  bytes_ = bytes.size();
  records_ = 0;
  DWORD written = 0;
  if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    error = GetLastError();
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    DeleteFileW(GbkToWide(path).c_str());
    return false;
  }
  Flush();
  return true;
}

bool JournalFile::Append(const JournalRecord& record, unsigned long& error) {
  const std::vector<std::uint8_t> bytes = EncodeJournalRecord(record);
  if (bytes_ + bytes.size() > kMaxJournalBytes || records_ >= kMaxJournalRecords) {
    error = ERROR_FILE_TOO_LARGE;
    return false;
  }
  DWORD written = 0;
  if (WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size()) {
    bytes_ += bytes.size();
    ++records_;
    return true;
  }
  error = GetLastError();
  return false;
}

void JournalFile::Flush() {
  if (IsOpen()) FlushFileBuffers(handle_);
}

void JournalFile::Close() {
  if (IsOpen()) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

RollBackResult RollBackJournal(const std::string& path, const std::string& productGuid, UndoReport& report,
                               void (*log)(const std::string& line), bool ownRun) {
  const std::wstring wide = GbkToWide(path);
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (IsGone(error)) return RollBackResult::NoJournal;
    return error == ERROR_SHARING_VIOLATION ? RollBackResult::InUse : RollBackResult::Unreadable;
  }
  std::string bytes;
  Journal journal;
  const bool read = ReadWhole(file, bytes) &&
                    DecodeJournal(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), journal);
  CloseHandle(file);
  if (!read) {
    SetAside(path, log);
    return RollBackResult::Unreadable;
  }
  if (journal.Header.ProductGuid != productGuid) return RollBackResult::OtherProduct;
  WinUndoActions actions(ownRun);
  report = RunUndoPlan(BuildUndoPlan(journal), actions, log);
  RemoveEmptyBackupFolders(journal);
  if (!DeleteFileW(wide.c_str()) && log) log(WithSystemError("the journal could not be deleted: " + path, GetLastError()));
  return RollBackResult::Done;
}

StepOutcome WinUndoActions::Apply(const UndoStep& step) {
  SetLastError(0);
  const StepOutcome outcome = Carry(step);
  error_ = outcome == StepOutcome::Failed ? GetLastError() : 0;
  return outcome;
}

StepOutcome WinUndoActions::Carry(const UndoStep& step) {
  const JournalRecord& r = step.Record;
  switch (step.Kind) {
    case UndoKind::RemoveFile: return DeleteNewFile(GbkToWide(r.Path), step.Since);
    case UndoKind::RestoreFile: return RestoreFile(GbkToWide(r.Path), GbkToWide(r.Other));
    case UndoKind::RemoveFolder: return RemoveFolder(GbkToWide(r.Path));
    case UndoKind::RestoreValue: return SetValue(r, true);
    case UndoKind::DeleteValue: return SetValue(r, false);
    case UndoKind::RemoveKey: return RemoveKey(r);
    case UndoKind::Register: return RunRegistration(r, true);
    case UndoKind::Unregister: return RunRegistration(r, false);
    case UndoKind::SetAttributes:
      return RestoreStamps(GbkToWide(r.Path), r);
    case UndoKind::DeleteBackup: return DeleteBackup(GbkToWide(r.Other));
    case UndoKind::RemoveTempFile: {
      // A killed run's; this process's own go when it ends.
      if (ownRun_) return StepOutcome::Missing;
      const std::wstring path = GbkToWide(r.Path);
      return (r.Number ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) ? StepOutcome::Done
                                                                                   : StepOutcome::Missing;
    }
    case UndoKind::Note: break;
  }
  return StepOutcome::Done;
}

}  // namespace anz
