#include "uninstaller/WinActions.h"

#include "platform/RegistryRootKey.h"
#include "text/Encoding.h"
#include "uninstaller/ProgressWindow.h"

namespace anz {
namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool FolderHoldsAnything(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool holds = false;
  do {
    const wchar_t* name = found.cFileName;
    if (!(name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))) holds = true;
  } while (!holds && FindNextFileW(search, &found));
  FindClose(search);
  return holds;
}

// The registry returns its error instead of setting it: set, so that the
// log can tell why a step failed (GetLastError after Apply).
StepOutcome FailedWith(LONG rc) {
  SetLastError(static_cast<DWORD>(rc));
  return StepOutcome::Failed;
}

StepOutcome RemoveValue(const RemovalStep& step) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(RegistryKeyOf(step.Root), GbkToWide(step.Path).c_str(), 0,
                          KEY_SET_VALUE | KEY_QUERY_VALUE, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return StepOutcome::Missing;
  if (rc != ERROR_SUCCESS) return FailedWith(rc);
  const bool holdsAt = RegQueryValueExW(key, L"@", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  std::wstring name = GbkToWide(RegistryValueNameToRemove(step.ValueName, holdsAt));
  rc = RegDeleteValueW(key, name.empty() ? nullptr : name.c_str());
  RegCloseKey(key);
  if (rc == ERROR_FILE_NOT_FOUND) return StepOutcome::Missing;
  return rc == ERROR_SUCCESS ? StepOutcome::Done : FailedWith(rc);
}

// A key is removed only when it holds no value and no subkey; the Uninstall
// key, which holds only what the setup wrote there, loses its values first.
StepOutcome RemoveKey(const RemovalStep& step, bool dropValues) {
  std::wstring subkey = GbkToWide(step.Path);
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(RegistryKeyOf(step.Root), subkey.c_str(), 0,
                          dropValues ? KEY_READ | KEY_SET_VALUE : KEY_READ, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return StepOutcome::Missing;
  if (rc != ERROR_SUCCESS) return FailedWith(rc);
  if (dropValues) {
    wchar_t name[16384];
    for (;;) {
      DWORD length = 16384;
      if (RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      if (RegDeleteValueW(key, name) != ERROR_SUCCESS) break;
    }
  }
  DWORD subkeys = 0, values = 0;
  rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                        nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return FailedWith(rc);
  if (subkeys != 0 || values != 0) return StepOutcome::NotEmpty;
  rc = RegDeleteKeyW(RegistryKeyOf(step.Root), subkey.c_str());
  if (rc == ERROR_FILE_NOT_FOUND) return StepOutcome::Missing;
  return rc == ERROR_SUCCESS ? StepOutcome::Done : FailedWith(rc);
}

}  // namespace

StepOutcome RemoveFileNow(const std::string& path, int attempts) {
  std::wstring wide = GbkToWide(path);
  for (int attempt = 1;; ++attempt) {
    if (DeleteFileW(wide.c_str())) return StepOutcome::Done;
    DWORD error = GetLastError();
    if (IsGone(error)) return StepOutcome::Missing;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return StepOutcome::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return StepOutcome::Failed;
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
      SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (DeleteFileW(wide.c_str())) return StepOutcome::Done;
      error = GetLastError();
    }
    if (attempt >= attempts) break;
    Sleep(100);
  }
  if (MoveFileExW(wide.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return StepOutcome::Scheduled;
  return StepOutcome::Failed;
}

StepOutcome RemoveEmptyFolder(const std::string& path) {
  std::wstring wide = GbkToWide(path);
  if (RemoveDirectoryW(wide.c_str())) return StepOutcome::Done;
  DWORD error = GetLastError();
  if (IsGone(error) || !Exists(wide)) return StepOutcome::Missing;
  if (error == ERROR_DIR_NOT_EMPTY || FolderHoldsAnything(wide)) return StepOutcome::NotEmpty;
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only folder
  return RemoveDirectoryW(wide.c_str()) ? StepOutcome::Done : StepOutcome::Failed;
}

StepOutcome WinRemovalActions::Apply(const RemovalStep& step) {
  StepOutcome outcome = Remove(step);
  if (outcome == StepOutcome::Scheduled) scheduled_ = true;
  if (outcome == StepOutcome::Failed) failed_ = true;
  return outcome;
}

StepOutcome WinRemovalActions::Remove(const RemovalStep& step) {
  switch (step.Kind) {
    case RemovalKind::File:
    case RemovalKind::DataFile:
      return RemoveFileNow(step.Path);
    case RemovalKind::Program:
      return RemoveProgram(step);
    case RemovalKind::Folder:
      return RemoveEmptyFolder(step.Path);
    case RemovalKind::RegistryValue:
      return RemoveValue(step);
    case RemovalKind::RegistryKey:
      return RemoveKey(step, false);
    case RemovalKind::UninstallKey:
      return RemoveKey(step, true);
  }
  return StepOutcome::Failed;
}

StepOutcome WinRemovalActions::RemoveProgram(const RemovalStep& step) {
  if (!aside_.empty()) {
    const std::wstring program = GbkToWide(step.Path);
    if (MoveFileExW(program.c_str(), aside_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      movedAside_ = true;
      return StepOutcome::Done;
    }
    const DWORD error = GetLastError();
    if (IsGone(error)) return StepOutcome::Missing;
    // Held by another program: it waits for the restart, and the exit code says so.
    if (error != ERROR_NOT_SAME_DEVICE)
      return MoveFileExW(program.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? StepOutcome::Scheduled
                                                                               : StepOutcome::Failed;
  }
  // On another volume than the temporary folder: the program it was started
  // from ends first, and the loader may hold the image a moment longer.
  if (beforeProgram_) beforeProgram_(context_, scheduled_, failed_);
  return RemoveFileNow(step.Path, 30);
}

bool WinRemovalActions::ScheduleFolder(const std::string& path) {
  bool done = MoveFileExW(GbkToWide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
  (done ? scheduled_ : failed_) = true;
  return done;
}

void WinRemovalActions::Progress(std::size_t done, std::size_t total, const RemovalStep* next) {
  if (window_) window_->Show(done, total, next ? kRemovingWord + DescribeStep(*next) : std::string(kFinishingWords));
}

}  // namespace anz
