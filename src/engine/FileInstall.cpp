// File installation: target paths, folder items, and each product file
// written from its chunks in the package.
#include <windows.h>

#include <memory>

#include "base/Errors.h"
#include "config/Records.h"
#include "engine/FileStamps.h"
#include "engine/FileTargets.h"
#include "engine/InstallJournal.h"
#include "engine/InstallWizard.h"
#include "engine/ProcessLauncher.h"
#include "package/PackageStreams.h"
#include "package/format/VolumeName.h"
#include "base/LogLine.h"
#include "platform/Files.h"
#include "platform/InstallLog.h"
#include "platform/Prompts.h"
#include "text/Encoding.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"

namespace anz {
namespace {

const char* const kEndActionSection = "安装结束";
const char* const kActionKeys[] = {"启动应用程序", "启动Readme文件"};

bool IsHeldByAnother(unsigned long error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// What stopped a file from being created, in words.
std::string CreateFailureText(const std::string& path, unsigned long error) {
  const char* cause = "";
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: cause = ": the disk is full"; break;
    case ERROR_ACCESS_DENIED: cause = ": access is denied"; break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: cause = ": its folder cannot be made (a file may stand in its place)"; break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: cause = ": Windows does not accept the name"; break;
    default: break;
  }
  return WithSystemError("cannot create the file " + path + cause, error);
}

bool IsInstallItem(const TCOMPILE_FILE_DATA& item) {
  return item.Kind == kProductFile || item.Kind == kProductFolder;
}

// A product file being written. Either the target itself, when nothing had
// its name (a new file), or a file under a temporary name beside an existing
// target. A large new file carries the system's delete-on-close mark until
// its last byte is in: should the process be ended while it is written, the
// system removes it, so its name never shows a half-written file. The mark
// costs two calls, which for a small file (written at once, just after its
// creation) would be a third of the time of a many-file install; a run
// killed in that moment leaves the file to the journal, whose undo at the
// next start deletes it. An existing target is replaced only by moving the
// complete file over it, so it stays whole or old. Unless it was kept, the
// file is deleted when this object ends; a program that ends on an error
// without unwinding deletes it through DiscardUnfinishedFile.
class PendingFile {
 public:
  explicit PendingFile(const std::string& target) : target_(target) { current = this; }
  ~PendingFile() {
    Discard();
    current = nullptr;
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& Path() const { return path_; }
  bool IsNew() const { return path_ == target_; }
  // Creates the target when nothing has its name, `marked` for deletion;
  // false, with the system's error code, when it cannot be (ERROR_FILE_EXISTS
  // or ERROR_ALREADY_EXISTS when the name is taken). Where the mark is not
  // available the new file is removed again and the error is ERROR_FILE_EXISTS,
  // which sends the caller to the temporary name.
  bool CreateNew(bool marked, unsigned long& error) {
    File file;
    if (!File::TryCreateNew(target_, file, error)) return false;
    path_ = target_;
    output_ = std::make_unique<OutputFile>(std::move(file));
    marked_ = marked;
    if (!marked || SetDeleteOnClose(Handle(), true)) return true;
    Discard();
    path_.clear();
    kept_ = false;
    error = ERROR_FILE_EXISTS;
    return false;
  }
  // Creates the temporary file beside the target; false, with the system's
  // error code, when it cannot be.
  bool CreateBeside(unsigned long& error) {
    path_ = FolderOf(target_) + "\\~" + NewGuidName() + ".tmp";
    JournalFileCreated(path_);
    File file;
    if (!File::TryCreate(path_, file, error)) return false;
    output_ = std::make_unique<OutputFile>(std::move(file));
    return true;
  }
  OutputFile& Output() { return *output_; }
  // Has the written file replace the target at the next start; false when
  // the system refuses to schedule it.
  bool ScheduleOverTarget() {
    output_.reset();
    kept_ = MoveFileExW(GbkToWide(path_).c_str(), GbkToWide(target_).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
    return kept_;
  }
  // A new file: takes the deletion mark away, so that it stays. False when
  // the system refuses (the file is then removed when it closes).
  bool KeepNew() {
    kept_ = !marked_ || SetDeleteOnClose(Handle(), false);
    return kept_;
  }
  // A temporary file: replaces the target by it; false when the target
  // refuses. During a run with a journal the old file is moved aside first
  // (a rename on its own volume, whatever its size), so that a failed run
  // can put it back.
  bool MoveOverTarget() {
    output_.reset();
    unsigned long error = 0;
    std::string backup;
    if (InstallJournalActive() && !JournalMoveAside(target_, backup, error)) return false;
    kept_ = MoveFileExW(GbkToWide(path_).c_str(), GbkToWide(target_).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    // The old file goes back at once: the caller treats the target as busy.
    if (!kept_ && !backup.empty()) MoveFileExW(GbkToWide(backup).c_str(), GbkToWide(target_).c_str(), 0);
    return kept_;
  }
  // The attributes and last-write time the final pass would give the target.
  bool Stamp(std::uint16_t flags, double fileTime) { return ApplyFileStamps(Handle(), flags, fileTime); }
  void Discard() {
    output_.reset();
    if (!kept_ && !path_.empty()) DeleteFileW(GbkToWide(path_).c_str());
    kept_ = true;
  }

  static PendingFile* current;  // the one being written, if any

 private:
  void* Handle() const { return reinterpret_cast<void*>(output_->NativeHandle()); }

  std::string target_;
  std::string path_;  // the target, a temporary name, or empty before creation
  std::unique_ptr<OutputFile> output_;
  bool marked_ = false;  // a new file carrying the delete-on-close mark
  bool kept_ = false;
};

// A new file of this size or more is marked for deletion while it is written.
constexpr std::int64_t kMarkedFileSize = std::int64_t(1) << 20;

PendingFile* PendingFile::current = nullptr;

}  // namespace

void DiscardUnfinishedFile() {
  if (PendingFile::current) PendingFile::current->Discard();
}

void TInstallWizard::ResolveTargets() {
  TCompileInfo& config = CompileInfo();
  for (TCOMPILE_FILE_DATA& item : config.FileItems()) {
    if (!IsInstallItem(item)) continue;
    const std::string old = item.Path;
    item.Path = TargetPathOf(ResolveVirtualFolder(item.Folder, parms_.InstallFolder, Environment()), old);
    for (TCOMPILE_SHOTCUT_DATA& shortcut : config.ShortcutItems()) {
      if (shortcut.Target == old) shortcut.Target = item.Path;
      if (!shortcut.IconFile.empty() && shortcut.IconFile == old) shortcut.IconFile = item.Path;
    }
    for (const char* key : kActionKeys)
      config.SetValue(kEndActionSection, key, ReplaceListItem(old, item.Path, config.GetValue(kEndActionSection, key)));
  }
}

void TInstallWizard::CopyFiles(std::unique_ptr<ByteSource>& packageStream) {
  BytesDone = 1;
  BytesTotal = 0;
  const std::string osVersion = OsVersionText(osVersion_.dwMajorVersion, osVersion_.dwMinorVersion);
  const std::vector<TCOMPILE_FILE_DATA>& items = CompileInfo().FileItems();
  fromMedia_ = HasMediaPackage();
  knownFolder_.clear();
  stampedWhenCopied_.assign(items.size(), 0);
  scheduledForRestart_.assign(items.size(), 0);
  for (const TCOMPILE_FILE_DATA& item : items) {
    if (item.Kind == kProductFolder) EnsureFolder(item);
    if (item.Kind == kProductFile && (item.Flags & kFlagOverwrite)) BytesTotal += item.Size;
  }
  // While one file is written, the blocks of the next decode on the other
  // processors. Which files are written is known only as each comes; those
  // the version filter keeps out are certain not to be.
  if (!fromMedia_ && packageStream) {
    std::vector<std::int32_t> planned;
    for (const TCOMPILE_FILE_DATA& item : items)
      if (item.Kind == kProductFile && OsFilterAllows(item.OsFilter, osVersion)) planned.push_back(item.Index);
    StartDecodeAhead(*packageStream, planned);
  }
  struct StopAhead {
    TInstallWizard& wizard;
    ~StopAhead() { wizard.StopDecodeAhead(); }
  } stopAhead{*this};
  for (const TCOMPILE_FILE_DATA& item : items) {
    if (item.Kind != kProductFile) continue;
    CurrentFileName = item.Path;
    const bool wanted = (item.Flags & kFlagOverwrite) || !FileExists(item.Path);
    if (!wanted) LogAction("file kept (exists, not to be overwritten): " + item.Path);
    if (!wanted) continue;
    if (!OsFilterAllows(item.OsFilter, osVersion)) {
      LogAction("file skipped (not for this Windows version): " + item.Path);
      continue;
    }
    // Recorded after the write attempt whatever came of it: a file that was
    // in use and skipped is still the product's, and the uninstaller removes
    // it (at the next start when it is in use then), as it removes the Run
    // value the final pass writes for it.
    const bool written = ExtractFileItem(item, packageStream);
    unsLib_.AddFile(item.Path, item.Flags, 0);
    if (!written) LogAction("recorded for uninstallation all the same: " + item.Path);
  }
}

void TInstallWizard::EnsureFolder(const TCOMPILE_FILE_DATA& item) {
  if (!FolderExists(item.Path)) unsLib_.AddFolderChain(item.Path);
}

bool TInstallWizard::ExtractFileItem(const TCOMPILE_FILE_DATA& item, std::unique_ptr<ByteSource>& packageStream) {
  const std::string folder = FolderOf(item.Path);
  if (folder != knownFolder_) {
    if (!FolderExists(folder)) unsLib_.AddFolderChain(folder);
    knownFolder_ = folder;
  }
  const ChunkIndex::Range chunks = ChunksOf(item);
  // The creation of a new file is the existence test too. Nothing can hold a
  // file that is not there, so a new file is not probed for a lock.
  PendingFile pending(item.Path);
  unsigned long error = 0;
  bool busy = false;
  JournalFileCreated(item.Path);
  if (!pending.CreateNew(item.Size >= kMarkedFileSize, error)) {
    JournalDropped(item.Path);
    const bool present = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    // Only another program holding the name makes a file busy; a full
    // disk, a file standing where the folder must be, no rights or a name
    // Windows refuses end the run.
    if (!present && !IsHeldByAnother(error)) Raise(Error(CreateFailureText(item.Path, error)));
    if (!present) {
      LogAction(WithSystemError("cannot create " + item.Path, error));
      SkipBusyFile(item);
      return false;
    }
    // Held open: skipped with a message, or, when nobody watches, written
    // beside it and scheduled to replace it at the next start.
    busy = IsFileLocked(item.Path);
    if (busy && !CurrentPrompt().ScheduleBusyFiles()) {
      SkipBusyFile(item);
      return false;
    }
    if (!pending.CreateBeside(error)) Raise(FileError("open", pending.Path(), error));
  }
  if (fromMedia_) {
    if (!CopyFromVolumes(chunks, pending.Output(), packageStream)) return false;
  } else {
    CopyFromPackage(chunks, pending.Output(), *packageStream);
  }
  // The final pass's attributes and time, set while the file is open: that
  // pass then leaves the file alone instead of opening it once more. A
  // registry script gets none (it is imported and deleted there). A
  // temporary file gets no read-only attribute, so that one the move refuses
  // can still be deleted; the final pass gives it.
  bool stamped = false;
  if (pending.IsNew()) {
    if (!pending.KeepNew()) Raise(FileError("write", item.Path, GetLastError()));
    stamped = !(item.Flags & kFlagRegistryScript) && pending.Stamp(item.Flags, item.FileTime);
  } else {
    stamped = !(item.Flags & (kFlagRegistryScript | kFlagReadOnly)) && pending.Stamp(item.Flags, item.FileTime);
    // Held open by another program, found before or between the test and now.
    if (busy || !pending.MoveOverTarget()) {
      if (CurrentPrompt().ScheduleBusyFiles() && pending.ScheduleOverTarget()) {
        LogAction("file scheduled for the next start (in use): " + item.Path);
        restartPending_ = true;
        scheduledForRestart_[static_cast<std::size_t>(&item - CompileInfo().FileItems().data())] = 1;
        return true;
      }
      SkipBusyFile(item);
      return false;
    }
  }
  LogAction("file written: " + item.Path);
  if (stamped) stampedWhenCopied_[static_cast<std::size_t>(&item - CompileInfo().FileItems().data())] = 1;
  return true;
}

bool TInstallWizard::IsFileLocked(const std::string& path) {
  const std::wstring wide = GbkToWide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  // An existing file is only opened, never truncated; an absent one is
  // created and removed again.
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            exists ? OPEN_EXISTING : CREATE_NEW,
                            exists ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  CloseHandle(file);
  return false;
}

void TInstallWizard::SkipBusyFile(const TCOMPILE_FILE_DATA& item) {
  LogAction("file skipped (in use): " + item.Path);
  ShowInfo("\"" + item.Path + "\"" + kFileBusyMessage);
  BytesDone += item.Size;
}

// Media: every chunk of the file, each from its own volume, with up to three
// prompts for a volume that is missing. When it stays missing the file is
// abandoned and the application asked to quit; the run goes on.
bool TInstallWizard::CopyFromVolumes(ChunkIndex::Range chunks, OutputFile& target,
                                     std::unique_ptr<ByteSource>& packageStream) {
  for (std::uint32_t position : chunks) {
    const ChunkEntry& entry = Chunks()[position];
    packageStream.reset();
    const std::string volume = Paths().MediaFolder + VolumeFileName(entry.Volume);
    bool found = false;
    for (int lookup = 0; lookup < kVolumeLookups && !found; ++lookup) {
      found = FileExists(volume);
      if (!found) ReleaseVolume();  // the disc in the drive may be changed
      if (!found) ShowInfo(kInsertDiscMessage);
    }
    if (!found) {
      RequestQuit();
      return false;
    }
    packageStream = OpenVolume(entry.Volume);
    CopyInstallChunk(entry.Offset, entry.Length, target, *packageStream);
  }
  return true;
}

// A single package: only the file's first chunk; none leaves the file empty.
void TInstallWizard::CopyFromPackage(ChunkIndex::Range chunks, OutputFile& target, const ByteSource& packageStream) {
  if (chunks.Empty()) return;
  const ChunkEntry& entry = Chunks()[*chunks.Begin];
  CopyInstallChunk(entry.Offset, entry.Length, target, packageStream);
}

void TInstallWizard::RequestQuit() { anz::RequestQuit(); }

}  // namespace anz
