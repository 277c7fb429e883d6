// The installation run in its fixed order, the component programs, and the
// passes over the file items before and after copying.
#include <windows.h>

#include "config/Records.h"
#include "engine/FileStamps.h"
#include "engine/InstallJournal.h"
#include "engine/InstallWizard.h"
#include "engine/PostCopyActions.h"
#include "engine/ProcessLauncher.h"
#include "engine/RegistryItems.h"
#include "engine/Shortcuts.h"
#include "engine/Uninstaller.h"
#include "package/PackageStreams.h"
#include "package/format/VolumeName.h"
#include "platform/Files.h"
#include "platform/InstallLog.h"
#include "platform/System.h"
#include "text/Encoding.h"
#include "text/GbkText.h"

namespace anz {
namespace {

bool Has(const TCOMPILE_FILE_DATA& item, std::uint16_t flag) { return (item.Flags & flag) != 0; }

}  // namespace

std::unique_ptr<ByteSource> TInstallWizard::OpenInstallStream() const {
  // On media each file opens its own volumes (prompting for a missing one),
  // so a missing first volume is not an error here.
  if (HasMediaPackage() && !FileExists(Paths().MediaFolder + VolumeFileName(1))) return nullptr;
  return OpenVolume(1);
}

void TInstallWizard::RecoverKilledRun() {
  if (anz::RecoverKilledRun(CompileInfo().ProductGuid())) restartPending_ = true;
}

// From the targets to the uninstaller every change is journaled first: an
// error undoes them all (here when the error unwinds, in the program's
// EndOnError otherwise), and so does a run cut short by a missing volume.
void TInstallWizard::RunInstall() {
  installCompleted_ = false;
  if (Trailer().CompressMode == static_cast<std::uint8_t>(CompressMode::Unpack)) ZipDll().LoadUnpackLibrary(UnpackLibraryPath());
  ResolveTargets();
  BeginInstallJournal(CompileInfo().ProductGuid());
#if defined(__cpp_exceptions)
  try {
    RunJournaledSteps();
  } catch (...) {
    RollBackInstallJournal();
    throw;
  }
#else
  RunJournaledSteps();
#endif
  installCompleted_ = true;
}

void TInstallWizard::RunJournaledSteps() {
  RunComponents(0);
  PrepareOverwrite();
  // Whatever stream copying leaves here is closed when the run ends, also
  // on an error.
  std::unique_ptr<ByteSource> packageStream = OpenInstallStream();
  UnregisterExisting();
  CopyFiles(packageStream);
  WriteRegistryItems(CompileInfo(), parms_, unsLib_, Environment());
  CreateShortcuts(CompileInfo(), parms_, unsLib_);
  FinishFileItems();
  RunComponents(1);
  packageStream.reset();
  if (CompileInfo().IsUninstallerEnabled()) {
    // The shell's folders only for a shortcut to the uninstaller.
    const ShortcutBases bases =
        CompileInfo().GetUninstallerShortcutPlace().empty() ? ShortcutBases{} : ShortcutBases::OfSystem();
    WriteUninstaller({CompileInfo(), parms_, UninstallerImage(), languagePack_, Environment(), bases}, unsLib_);
  }
  if (QuitRequested()) {
    LogAction("the run was cut short: its changes are undone");
    RollBackInstallJournal();
  } else {
    CommitInstallJournal();
  }
}

void TInstallWizard::RunComponents(std::uint8_t timing) {
  for (const TCOMPILE_COMPONENT_DATA& component : CompileInfo().ComponentItems()) {
    if (component.When != timing || !ComponentNeeded(component)) continue;
    const std::string_view path = component.FilePath;
    JournalNote("component program ran: " + component.FilePath);
    if (path.size() >= 4 && SameText(path.substr(path.size() - 4), ".msi"))
      ExecuteAndWait(SystemProgramPath("msiexec.exe"), MsiParameters(component.FilePath));
    else
      ExecuteAndWait(component.FilePath, "");
  }
}

bool TInstallWizard::ComponentNeeded(const TCOMPILE_COMPONENT_DATA& component) {
  if (component.CheckKey.empty()) return true;
  const std::size_t slash = component.CheckKey.find('\\');
  const std::string rootName = component.CheckKey.substr(0, slash);
  const std::string subkey = slash == std::string::npos ? std::string() : component.CheckKey.substr(slash + 1);
  HKEY key = nullptr;
  if (RegOpenKeyExW(RegistryRootByName(rootName), GbkToWide(subkey).c_str(), 0, KEY_ALL_ACCESS, &key) !=
      ERROR_SUCCESS)
    return true;
  const bool present =
      RegQueryValueExW(key, GbkToWide(component.CheckValue).c_str(), nullptr, nullptr, nullptr, nullptr) ==
      ERROR_SUCCESS;
  RegCloseKey(key);
  return !present;
}

void TInstallWizard::ExecuteAndWait(const std::string& file, const std::string& parameters) {
  CurrentLauncher().ExecuteAndWait(file, parameters);
}

void TInstallWizard::PrepareOverwrite() {
  FileProbe probe;
  for (const TCOMPILE_FILE_DATA& item : CompileInfo().FileItems()) {
    if (item.Kind == kProductFolder) {
      JournalAttributes(item.Path);
      SetItemAttributes(item.Path, item.Flags, true);
    } else if (item.Kind == kProductFile && Has(item, kFlagOverwrite) && probe.FileExists(item.Path)) {
      JournalAttributes(item.Path);
      SetItemAttributes(item.Path, item.Flags, true);
      Unregister(item);
    }
  }
}

void TInstallWizard::UnregisterExisting() {
  FileProbe probe;
  for (const TCOMPILE_FILE_DATA& item : CompileInfo().FileItems()) {
    if (item.Kind == kProductFile && probe.FileExists(item.Path)) {
      Unregister(item);
      if (!Has(item, kFlagRegistryScript)) {
        JournalAttributes(item.Path);
        SetItemAttributes(item.Path, item.Flags, true);
      }
    } else if (item.Kind == kProductFolder && FolderExists(item.Path)) {
      JournalAttributes(item.Path);
      SetItemAttributes(item.Path, item.Flags, true);
    }
  }
}

// The old copy's registrations go before it is replaced; a failed run
// registers it again.
void TInstallWizard::Unregister(const TCOMPILE_FILE_DATA& item) {
  if (Has(item, kFlagRegisterServer)) {
    JournalRegistration(item.Path, false, false);
    RegisterServer(item.Path, false);
  }
  if (Has(item, kFlagInstallService)) {
    JournalRegistration(item.Path, true, false);
    RegisterService(item.Path, false);
  }
}

void TInstallWizard::FinishFileItems() {
  const std::vector<TCOMPILE_FILE_DATA>& items = CompileInfo().FileItems();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].Kind == kProductFile && i < scheduledForRestart_.size() && scheduledForRestart_[i])
      RunAfterRestart(items[i]);
    else if (items[i].Kind == kProductFile)
      RunAfterCopy(items[i], i < stampedWhenCopied_.size() && stampedWhenCopied_[i]);
    else if (items[i].Kind == kProductFolder)
      SetItemAttributes(items[i].Path, items[i].Flags, false);
  }
}

// Every product file, installed in this run or not.
void TInstallWizard::RunAfterCopy(const TCOMPILE_FILE_DATA& item, bool stampedWhenCopied) {
  // Recorded, so that the program stops starting once it is uninstalled.
  if (Has(item, kFlagRunKey)) {
    if (!SetRunAtStartup(item.Path))
      Raise(Error("cannot write the value \"" + FileNameOf(item.Path) + "\" of the Run key"));
    unsLib_.AddRegistryEntry(RunKeyPath(), FileNameOf(item.Path));
  }
  if (Has(item, kFlagRegisterServer)) {
    JournalRegistration(item.Path, false, true);
    RegisterServer(item.Path, true);
  }
  if (Has(item, kFlagInstallService)) {
    JournalRegistration(item.Path, true, true);
    RegisterService(item.Path, true);
  }
  if (Has(item, kFlagOpenAfterCopy)) {
    JournalNote("program started: " + item.Path);
    CurrentLauncher().OpenOrRunElevated(item.Path, osVersion_.dwMajorVersion);
  }
  if (Has(item, kFlagRegistryScript)) {
    JournalNote("registry script imported: " + item.Path);
    ImportRegFile(item.Path);
    DeleteFileIfExists(item.Path);
  } else if (!stampedWhenCopied) {
    JournalStamps(item.Path);
    ApplyFileStamps(item.Path, item.Flags, item.FileTime);
  }
}

}  // namespace anz

namespace anz {

// A file whose new copy replaces the one in use at the next start: nothing
// acts on the old copy now. Its Run-key value names the path, which stays;
// its registrations run after the restart from RunOnce, by full path.
void TInstallWizard::RunAfterRestart(const TCOMPILE_FILE_DATA& item) {
  if (Has(item, kFlagRunKey)) {
    if (!SetRunAtStartup(item.Path))
      Raise(Error("cannot write the value \"" + FileNameOf(item.Path) + "\" of the Run key"));
    unsLib_.AddRegistryEntry(RunKeyPath(), FileNameOf(item.Path));
  }
  for (const bool service : {false, true}) {
    if (!Has(item, service ? kFlagInstallService : kFlagRegisterServer)) continue;
    if (!RegisterAtNextStart(item.Path, service))
      Raise(Error("cannot arrange the registration of " + item.Path + " after the restart (RunOnce key)"));
    LogAction(std::string(service ? "service installed" : "server registered") + " after the restart: " + item.Path);
  }
  if (Has(item, kFlagOpenAfterCopy)) LogAction("not started (replaced at the next start): " + item.Path);
  if (Has(item, kFlagRegistryScript)) LogAction("not imported (replaced at the next start): " + item.Path);
}

}  // namespace anz
