// File installation: target paths, folder items, and each product file
// written from its chunks in the package.
#include <windows.h>

#include <memory>

#include "base/Errors.h"
#include "config/Records.h"
#include "engine/FileStamps.h"
#include "engine/FileTargets.h"
#include "engine/InstallWizard.h"
#include "engine/ProcessLauncher.h"
#include "package/PackageStreams.h"
#include "package/format/VolumeName.h"
#include "platform/Files.h"
#include "platform/Prompts.h"
#include "text/Encoding.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"

namespace anz {
namespace {

const char* const kEndActionSection = "安装结束";
const char* const kActionKeys[] = {"启动应用程序", "启动Readme文件"};

bool IsInstallItem(const TCOMPILE_FILE_DATA& item) {
  return item.Kind == kProductFile || item.Kind == kProductFolder;
}

// A file being written beside its target under a temporary name. Unless it
// was moved over the target, it is deleted when this object ends, so that
// an error or an abandoned file leaves nothing half-written behind; a
// program that ends on an error without unwinding deletes it through
// DiscardUnfinishedFile.
class PendingFile {
 public:
  explicit PendingFile(const std::string& target)
      : target_(target), path_(FolderOf(target) + "\\~" + NewGuidName() + ".tmp") {
    current = this;
  }
  ~PendingFile() {
    Discard();
    current = nullptr;
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& Path() const { return path_; }
  // Creates the temporary file; false, with the system's error code, when it cannot be.
  bool Create(unsigned long& error) {
    File file;
    if (!File::TryCreate(path_, file, error)) return false;
    output_ = std::make_unique<OutputFile>(std::move(file));
    return true;
  }
  OutputFile& Output() { return *output_; }
  // Replaces the target by the written file; false when the target refuses.
  bool MoveOverTarget() {
    output_.reset();
    moved_ = MoveFileExW(GbkToWide(path_).c_str(), GbkToWide(target_).c_str(),
                         MOVEFILE_REPLACE_EXISTING) != FALSE;
    return moved_;
  }
  // The attributes and last-write time the final pass would give the target.
  bool Stamp(std::uint16_t flags, double fileTime) {
    return ApplyFileStamps(reinterpret_cast<void*>(output_->NativeHandle()), flags, fileTime);
  }
  void Discard() {
    output_.reset();
    if (!moved_) DeleteFileW(GbkToWide(path_).c_str());
    moved_ = true;
  }

  static PendingFile* current;  // the one being written, if any

 private:
  std::string target_;
  std::string path_;
  std::unique_ptr<OutputFile> output_;
  bool moved_ = false;
};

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
  stampedWhenCopied_.assign(items.size(), false);
  for (const TCOMPILE_FILE_DATA& item : items) {
    if (item.Kind == kProductFolder) EnsureFolder(item);
    if (item.Kind == kProductFile && (item.Flags & kFlagOverwrite)) BytesTotal += item.Size;
  }
  for (const TCOMPILE_FILE_DATA& item : items) {
    if (item.Kind != kProductFile) continue;
    CurrentFileName = item.Path;
    const bool wanted = (item.Flags & kFlagOverwrite) || !FileExists(item.Path);
    if (!wanted || !OsFilterAllows(item.OsFilter, osVersion)) continue;
    // A skipped file is someone else's: the uninstaller must not delete it.
    if (ExtractFileItem(item, packageStream)) unsLib_.AddFile(item.Path, item.Flags, 0);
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
  // Nothing can hold a file that is not there: the probe (a create and a
  // delete) is left out for a new file, and a temporary file that cannot be
  // created beside it gives the answer the probe would have given.
  const bool present = PathExists(item.Path);
  if (present && IsFileLocked(item.Path)) {
    SkipBusyFile(item);
    return false;
  }
  PendingFile pending(item.Path);
  unsigned long error = 0;
  if (!pending.Create(error)) {
    if (present) Raise(FileError("open", pending.Path(), error));
    SkipBusyFile(item);
    return false;
  }
  if (fromMedia_) {
    if (!CopyFromVolumes(item.Index, pending.Output(), packageStream)) return false;
  } else {
    CopyFromPackage(item.Index, pending.Output(), *packageStream);
  }
  // The final pass's attributes and time, set while the file is open: that
  // pass then leaves the file alone instead of opening it once more. A
  // registry script gets none (it is imported and deleted there), and a
  // read-only file gets them there, so that a temporary file the move
  // refuses can still be deleted.
  const bool stamped = !(item.Flags & (kFlagRegistryScript | kFlagReadOnly)) &&
                       pending.Stamp(item.Flags, item.FileTime);
  // Held open by another program between the test and now.
  if (!pending.MoveOverTarget()) {
    SkipBusyFile(item);
    return false;
  }
  if (stamped) stampedWhenCopied_[static_cast<std::size_t>(&item - CompileInfo().FileItems().data())] = true;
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
  ShowInfo("\"" + item.Path + "\"" + kFileBusyMessage);
  BytesDone += item.Size;
}

// Media: every chunk of the file, each from its own volume, with up to three
// prompts for a volume that is missing. When it stays missing the file is
// abandoned and the application asked to quit; the run goes on.
bool TInstallWizard::CopyFromVolumes(std::int32_t index, OutputFile& target,
                                     std::unique_ptr<ByteSource>& packageStream) {
  for (const ChunkEntry& entry : Chunks()) {
    if (entry.FileIndex != static_cast<std::uint32_t>(index)) continue;
    packageStream.reset();
    const std::string volume = Paths().MediaFolder + VolumeFileName(entry.Volume);
    bool found = false;
    for (int lookup = 0; lookup < kVolumeLookups && !found; ++lookup) {
      found = FileExists(volume);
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
void TInstallWizard::CopyFromPackage(std::int32_t index, OutputFile& target, const ByteSource& packageStream) {
  for (const ChunkEntry& entry : Chunks()) {
    if (entry.FileIndex != static_cast<std::uint32_t>(index)) continue;
    CopyInstallChunk(entry.Offset, entry.Length, target, packageStream);
    return;
  }
}

void TInstallWizard::RequestQuit() { anz::RequestQuit(); }

}  // namespace anz
