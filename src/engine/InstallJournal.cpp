#include "engine/InstallJournal.h"

#include "base/AdminFolder.h"
#include "base/Errors.h"
#include "base/LogLine.h"
#include "package/TempFileList.h"
#include "platform/Files.h"
#include "platform/HeldFolders.h"
#include "platform/InstallLog.h"
#include "platform/RunJournalFile.h"
#include "text/Encoding.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"

namespace anz {
namespace {

JournalFile gJournal;
std::string gProductGuid;

void Log(const std::string& line) { LogAction(line); }

void Record(const JournalRecord& record) {
  if (!gJournal.IsOpen()) return;
  unsigned long error = 0;
  if (!gJournal.Append(record, error)) Raise(FileError("write the run's journal", gJournal.Path(), error));
}

JournalRecord Of(JournalKind kind, const std::string& path, const std::string& other = std::string()) {
  JournalRecord record;
  record.Kind = kind;
  record.Path = path;
  record.Other = other;
  return record;
}

// One record made and written in one place: each caller stays a call.
void Put(JournalKind kind, const std::string& path, std::uint32_t number = 0,
         RegistryRoot root = RegistryRoot::CurrentUser, const std::string& other = std::string()) {
  if (!gJournal.IsOpen()) return;
  JournalRecord record = Of(kind, path, other);
  record.Number = number;
  record.Root = root;
  Record(record);
}

RegistryRoot RootOf(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return RegistryRoot::ClassesRoot;
  if (root == HKEY_LOCAL_MACHINE) return RegistryRoot::LocalMachine;
  if (root == HKEY_USERS) return RegistryRoot::Users;
  if (root == HKEY_CURRENT_CONFIG) return RegistryRoot::CurrentConfig;
  return RegistryRoot::CurrentUser;
}

std::string WithoutLeadingBackslashes(const std::string& subkey) {
  const std::size_t start = subkey.find_first_not_of('\\');
  return start == std::string::npos ? std::string() : subkey.substr(start);
}

// What an elevated run found where it keeps its journal: an earlier folder
// that was not safe, and a journal in the user's temporary folder, which it
// does not carry out (anyone could have written it).
void LogJournalFolderNotes(const std::string& productGuid) {
  const std::string note = TakeAdminFolderNote();
  if (!note.empty()) LogAction(note);
  static std::string toldFor;  // start-up and the run's start both look
  const std::string untrusted = toldFor == productGuid ? std::string() : UntrustedJournalPathFor(productGuid);
  toldFor = productGuid;
  if (!untrusted.empty())
    LogAction("a journal in the temporary folder is not carried out by an elevated run: " + untrusted);
}

}  // namespace

void BeginInstallJournal(const std::string& productGuid) {
  std::string problem;
  const std::string path = JournalPathFor(productGuid, problem);
  if (path.empty()) Raise(Error("the run's journal has no folder: " + problem));
  // Start-up undid a killed run already; one left since is undone here.
  RecoverKilledRun(productGuid);
  unsigned long error = 0;
  if (!gJournal.Create(path, {productGuid, FileTimeNow()}, error)) {
    Raise(error == ERROR_FILE_EXISTS || error == ERROR_SHARING_VIOLATION
              ? Error("another installation of this product is running (its journal " + path + " is in use)")
              : FileError("create the run's journal", path, error));
  }
  gProductGuid = productGuid;
  LogAction("journal: " + path);
  // A killed run leaves its temporary folder too: the next run removes it.
  for (const std::string& folder : ProcessTempFiles().Folders()) Put(JournalKind::TempFile, folder, 1);
  for (const std::string& file : ProcessTempFiles().Paths()) Put(JournalKind::TempFile, file);
}

bool InstallJournalActive() { return gJournal.IsOpen(); }

void CommitInstallJournal() {
  if (!gJournal.IsOpen()) return;
  unsigned long error = 0;
  // Past this record the run is kept whatever happens: a process killed
  // while the backups go is finished at the next start, not undone.
  const bool recorded = gJournal.Append(Of(JournalKind::Committed, ""), error);
  gJournal.Flush();
  const std::string path = gJournal.Path();
  gJournal.Close();
  if (!recorded) LogAction(WithSystemError("the journal could not record the end of the run", error));
  UndoReport report;
  RollBackJournal(path, gProductGuid, report, nullptr);
  ReleaseVolumeAdminFolders();
  for (const std::string& step : report.Scheduled) LogAction("at the next start: " + step);
  for (const std::string& step : report.Failed) LogAction("could not be done: " + step);
}

std::string RollBackInstallJournal() {
  if (!gJournal.IsOpen()) return std::string();
  const std::string path = gJournal.Path();
  gJournal.Close();
  LogAction("undoing the run's changes");
  UndoReport report;
  RollBackJournal(path, gProductGuid, report, Log, true);
  ReleaseVolumeAdminFolders();
  std::string note;
  if (!report.Failed.empty() || !report.Scheduled.empty())
    note = "\n\n部分更改未能撤销，详见安装日志。";
  if (!report.NotUndone.empty()) note += "\n\n已运行的程序所做的更改无法撤销。";
  return note;
}

bool RecoverKilledRun(const std::string& productGuid) {
  std::string problem;
  const std::string path = JournalPathFor(productGuid, problem);
  LogJournalFolderNotes(productGuid);
  if (path.empty() || !FileExists(path)) return false;
  UndoReport report;
  LogAction("a run of this product did not end: undoing it from " + path);
  switch (RollBackJournal(path, productGuid, report, Log)) {
    case RollBackResult::OtherProduct:
      LogAction("the journal is another product's: left alone");
      return false;
    case RollBackResult::Unreadable:
      return false;
    case RollBackResult::InUse:
      LogAction("the journal is in use: another run of this product is going on");
      return false;
    default:
      return report.RestartNeeded();
  }
}

void JournalFolderCreated(const std::string& path) { Put(JournalKind::FolderCreated, path); }

void JournalFileCreated(const std::string& path) { Put(JournalKind::FileCreated, path); }

void JournalDropped(const std::string& path) { Put(JournalKind::Dropped, path); }

namespace {

// Where the old file goes: beside it, or, in an elevated run, into the
// administrators' folder on its volume, where users can neither change nor
// swap it before the commit deletes it or a rollback puts it back. Where
// the volume keeps no rights there is no such folder, and none is needed:
// anyone may change anything there.
std::string BackupPathFor(const std::string& path, bool beside) {
  const std::string name = "~" + NewGuidName() + ".bak";
  if (!beside && KeepsRunFilesForAdministrators()) {
    std::string problem;
    const std::wstring folder = AdminFolderOnVolumeOf(GbkToWide(path), problem);
    const std::string gbk = folder.empty() ? std::string() : SystemPathToGbk(folder);
    if (!gbk.empty()) return gbk + name;
    static std::string told;
    if (problem != told) LogAction("backups lie beside the files they keep: " + problem);
    told = problem;
  }
  return FolderOf(path) + "\\" + name;
}

// An elevated run holds the folders on the way to the file and to its
// backup while it moves the one to the other (platform/HeldFolders.h), so
// that no junction swapped in meanwhile leads the move to another file,
// which the commit would then delete. A way that has a link already (one
// the user's own set-up may hold) is the way the run writes the new file
// through too: the move goes on without holding it, and the log says so.
void HoldWayTo(HeldFolders& folders, const std::string& path) {
  if (!KeepsRunFilesForAdministrators()) return;
  unsigned long error = 0;
  if (folders.HoldFoldersOf(GbkToWide(path), error)) return;
  static std::string told;
  const std::string folder = FolderOf(path);
  if (folder != told) LogAction(WithSystemError("the way to " + folder + " cannot be held while a file is moved", error));
  told = folder;
}

bool MoveAside(const std::string& path, std::string& backup, bool beside, unsigned long& error) {
  backup = BackupPathFor(path, beside);
  Put(JournalKind::FileReplaced, path, 0, RegistryRoot::CurrentUser, backup);
  HeldFolders toFile, toBackup;
  HoldWayTo(toFile, path);
  HoldWayTo(toBackup, backup);
  if (MoveFileExW(GbkToWide(path).c_str(), GbkToWide(backup).c_str(), 0)) return true;
  error = GetLastError();
  JournalDropped(path);
  return false;
}

}  // namespace

bool JournalMoveAside(const std::string& path, std::string& backup, unsigned long& error) {
  if (MoveAside(path, backup, false, error)) return true;
  // A folder on the way that leads to another volume: the backup stays on
  // the file's own volume, beside it.
  return error == ERROR_NOT_SAME_DEVICE && MoveAside(path, backup, true, error);
}

void SetAsideOldFile(const std::string& path) {
  // A file that cannot be moved or deleted stays: writing the new one over
  // it reports the failure.
  if (!FileExists(path)) return;
  unsigned long error = 0;
  std::string backup;
  if (gJournal.IsOpen())
    JournalMoveAside(path, backup, error);
  else
    DeleteFileIfExists(path);
}

void PrepareNewFile(const std::string& path) {
  SetAsideOldFile(path);
  JournalFileCreated(path);
}

void JournalKeyLevels(HKEY root, const std::string& subkey) {
  if (!gJournal.IsOpen()) return;
  TextList pieces;
  SplitText(WithoutLeadingBackslashes(subkey), "\\", pieces);
  std::string level;
  bool missing = false;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    level += (level.empty() ? "" : "\\") + piece;
    if (!missing) {
      HKEY key = nullptr;
      missing = RegOpenKeyExW(root, GbkToWide(level).c_str(), 0, KEY_READ, &key) == ERROR_FILE_NOT_FOUND;
      if (key) RegCloseKey(key);
    }
    if (missing) Put(JournalKind::KeyCreated, level, 0, RootOf(root));
  }
}

void JournalValue(HKEY root, const std::string& subkey, const std::string& name) {
  if (!gJournal.IsOpen()) return;
  JournalRecord record = Of(JournalKind::ValueSet, WithoutLeadingBackslashes(subkey), name);
  record.Root = RootOf(root);
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, GbkToWide(record.Path).c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    const std::wstring wideName = GbkToWide(name);
    const wchar_t* valueName = wideName.empty() ? nullptr : wideName.c_str();
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      record.Data.assign(size, '\0');
      record.Existed = RegQueryValueExW(key, valueName, nullptr, &type,
                                        reinterpret_cast<BYTE*>(record.Data.data()), &size) == ERROR_SUCCESS;
      record.Data.resize(size);
      record.Number = type;
    }
    RegCloseKey(key);
  }
  Record(record);
}

void JournalRegistration(const std::string& path, bool service, bool registered) {
  Put(registered ? JournalKind::Registered : JournalKind::Unregistered, path, service ? 1 : 0);
}

void JournalAttributes(const std::string& path) {
  if (!gJournal.IsOpen()) return;
  const DWORD attributes = GetFileAttributesW(GbkToWide(path).c_str());
  const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & kept)) return;
  Put(JournalKind::Attributes, path, attributes);
}

void JournalStamps(const std::string& path) {
  if (!gJournal.IsOpen()) return;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(GbkToWide(path).c_str(), GetFileExInfoStandard, &data)) return;
  JournalRecord record = Of(JournalKind::Attributes, path);
  record.Number = data.dwFileAttributes;
  record.Data.assign(reinterpret_cast<const char*>(&data.ftLastWriteTime), sizeof(FILETIME));
  Record(record);
}

void JournalNote(const std::string& text) { Put(JournalKind::NotUndone, text); }

}  // namespace anz
