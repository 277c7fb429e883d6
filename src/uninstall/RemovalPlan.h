// What the uninstaller removes and in which order, worked out from the
// uninstall data file alone, and the run of that plan over an actions object
// (the real file system and registry in Uninstall.exe, a fake in the tests).
// Portable: no Win32 here, and no exceptions, since the uninstaller is built
// without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/GbkText.h"
#include "uninstall/UninstallData.h"

namespace anz {

// The five registry roots a recorded key path may name; any other name
// means the current user's root, as when the values were written.
enum class RegistryRoot : std::uint8_t {
  ClassesRoot,
  CurrentUser,
  LocalMachine,
  Users,
  CurrentConfig,
};

// "HKEY_CURRENT_USER" and so on.
const char* RegistryRootName(RegistryRoot root);

// A key path, as configured and as recorded, is "display label\root
// name\subkey". Writing and removal read it with these same routines, so
// that removal finds exactly what was written.
RegistryRoot RegistryRootOfKeyPath(std::string_view keyPath);
std::string RegistrySubkeyOfKeyPath(std::string_view keyPath);
// The value a registry item of `valueType` writes (an empty result is the
// key's default value): "@" of a string item (type 0) is the default value,
// "@" of an integer or binary item (types 1 and 2) a value literally named "@".
std::string RegistryValueNameToWrite(std::string_view name, std::uint8_t valueType);
// The value removal deletes for a recorded name. The uninstall data carries
// no type, so a recorded "@" is the value literally named "@" when the key
// holds one (an integer or binary item wrote it), else the default value.
std::string RegistryValueNameToRemove(std::string_view recordedName, bool keyHoldsValueNamedAt);

enum class RemovalKind : std::uint8_t {
  File,           // a recorded file or shortcut
  Folder,         // a recorded folder: removed only when empty
  RegistryValue,  // a recorded registry value
  RegistryKey,    // a key that held recorded values: removed only when empty
  UninstallKey,   // the product's Uninstall key and its values
  DataFile,       // the uninstall data file
  Program,        // the uninstall program itself
};

struct RemovalStep {
  RemovalKind Kind = RemovalKind::File;
  std::string Path;  // a file system path, or a registry subkey without leading backslash
  RegistryRoot Root = RegistryRoot::CurrentUser;  // registry steps only
  std::string ValueName;                          // RegistryValue only: the recorded name (see RegistryValueNameToRemove)

  bool operator==(const RemovalStep&) const = default;
};

struct RemovalPlan {
  std::vector<RemovalStep> Steps;
  // Entries of the data file that are never touched: system folders and
  // paths that are not plain absolute paths.
  TextList Refused;
};

struct RemovalPlanInputs {
  std::string ProgramPath;  // where the uninstall program was installed
  std::string DataPath;     // the data file beside it
  // Folders of the system that are never removed, nor any folder above one
  // of them: the Windows folder, Program Files, the profile folders...
  TextList ProtectedFolders;
};

// Key path of the product's Uninstall key below HKEY_LOCAL_MACHINE (without
// leading backslash); empty when the identifier could name another key (it
// is empty or holds a backslash).
std::string UninstallSubkeyFor(std::string_view productGuid);

// The order: the recorded files and shortcuts, newest first, each recorded
// folder (newest first, so inner before outer) in its place among them; the
// recorded registry values, newest first; the keys that held them and their
// parents, deepest first, stopping below keys that Windows or other programs
// share; the Uninstall key; the data file; the program; then the recorded
// folders that held the program or the data file.
RemovalPlan BuildRemovalPlan(const UninstallData& data, const RemovalPlanInputs& inputs);

// "X:\..." or "\\server\share\...", without "." or ".." pieces, empty
// pieces, wildcards or stream names.
bool IsPlainAbsolutePath(std::string_view path);

// A drive root, a share root, one of `protectedFolders` or a folder above
// one of them (ASCII letters folded, "/" taken as "\", trailing separators
// ignored).
bool IsProtectedFolder(std::string_view path, const TextList& protectedFolders);

// The root itself, the first level below HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER (two below HKEY_USERS), and the keys that Windows and
// other programs share (Software\Microsoft\...\Run, Software\Classes, CLSID...).
bool IsProtectedKey(RegistryRoot root, std::string_view subkey);

// What became of one step.
enum class StepOutcome : std::uint8_t {
  Done,       // removed
  Missing,    // was not there
  NotEmpty,   // a folder or key that still holds something
  Scheduled,  // in use: removed at the next restart
  Failed,     // could not be removed
};

class RemovalActions {
 public:
  virtual ~RemovalActions() = default;
  virtual StepOutcome Apply(const RemovalStep& step) = 0;
  // Removes a folder at the next restart, after the files scheduled in it.
  virtual bool ScheduleFolder(const std::string& path) = 0;
  // Called before each step (done = steps finished so far) and once at the end.
  virtual void Progress(std::size_t done, std::size_t total, const RemovalStep* next) = 0;
};

struct RemovalReport {
  TextList KeptFolders;  // recorded folders that still hold files the setup did not install
  TextList Scheduled;    // removed at the next restart
  TextList Failed;       // could not be removed

  bool RestartNeeded() const { return !Scheduled.empty(); }
};

// Runs every step in order. A folder that is not empty because a file in it
// waits for the restart is scheduled too; any other folder that is not empty
// is kept and reported.
RemovalReport RunRemovalPlan(const RemovalPlan& plan, RemovalActions& actions);

// How a step is named to the user: the path, or "root\subkey" and the value.
std::string DescribeStep(const RemovalStep& step);

}  // namespace anz
