// Uninstall.exe: removes what the setup recorded in the data file beside it
// ("<own name>.log").
//
// The runs, in order:
// 1. Started without parameters on Windows 6 or later, it runs itself
//    elevated with "-1" and waits, as Setup.exe does (not for a product
//    installed for the current user only).
// 2. It copies itself into a new folder of its own in the temporary folder
//    and starts the copy with "/_COPY", three event handles, its own process
//    handle and its path, then waits until the copy is about to remove the
//    program file (or has ended): a script that waits for the uninstaller
//    waits for the removal.
// 3. The copy reads the data file, asks (unless "/S"), removes in the order
//    of the removal plan with its progress window, removes the program once
//    the process it came from has ended, and tells the user what became of
//    it. Its own file and folder are removed at the next restart.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "base/AdminFolder.h"
#include "base/LogLine.h"
#include "base/RunLockName.h"
#include "base/NewFolder.h"
#include "base/RunSwitches.h"
#include "platform/InstallLog.h"
#include "platform/RunJournalFile.h"
#include "platform/RunLock.h"
#include "platform/SystemLibrary.h"
#include "text/Encoding.h"
#include "text/WideUtf8.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"
#include "uninstall/RemovalPlan.h"
#include "uninstall/UninstallData.h"
#include "uninstall/UninstallTexts.h"
#include "uninstaller/ProgressWindow.h"
#include "uninstaller/SystemFolders.h"
#include "uninstaller/Uninstaller.h"
#include "uninstaller/WinActions.h"

namespace anz {
namespace {

const wchar_t kCopyMarker[] = L"/_COPY";

struct Options {
  bool Silent = false;
  int ParameterCount = 0;
  bool HasLog = false;
  std::wstring LogFile;  // absolute
  bool Copy = false;
  HANDLE Done = nullptr, Restart = nullptr, Incomplete = nullptr, Origin = nullptr;
  std::wstring OriginPath;
};

// What the damaged-data report needs; set before the data file is read.
bool gSilent = false;
std::string gDataPath;
std::string gCaption = "卸载";

// Only system folders are searched for DLLs from here on. The call exists
// from Windows 7 with its update and from Windows 8 on.
void RestrictDllSearch() {
  using SetDirs = BOOL(WINAPI*)(DWORD);
  auto set = reinterpret_cast<SetDirs>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Under Wine the system's shell and theme libraries load these by their
  // plain names past the restricted search, from the program's folder (here
  // the temporary folder): the system's copies are loaded first, so that
  // those names find them already there.
  for (const wchar_t* name : {L"ole32.dll", L"msimg32.dll"}) LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// The command line split as Windows programs split it (paths hold no quotes).
std::vector<std::wstring> Tokens(const wchar_t* line) {
  std::vector<std::wstring> tokens;
  std::wstring current;
  bool quoted = false, any = false;
  for (const wchar_t* p = line;; ++p) {
    if (*p == L'"') {
      quoted = !quoted;
      any = true;
    } else if (*p == 0 || (!quoted && (*p == L' ' || *p == L'\t'))) {
      if (any) tokens.push_back(current);
      current.clear();
      any = false;
      if (*p == 0) break;
    } else {
      current += *p;
      any = true;
    }
  }
  return tokens;
}

HANDLE HandleFrom(const std::wstring& text) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(wcstoull(text.c_str(), nullptr, 16)));
}

std::wstring HexOf(const void* handle) {
  wchar_t text[24];
  wsprintfW(text, L"%lX", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(handle)));
  return text;
}

std::wstring FullPathOf(const std::wstring& path) {
  wchar_t full[MAX_PATH * 2];
  DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
  return n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : path;
}

Options ReadOptions() {
  Options options;
  const RunSwitches switches = ParseRunSwitches(WideToUtf8(GetCommandLineW()));
  options.Silent = switches.Silent;
  options.HasLog = switches.HasLogFile;
  // The copy works from the temporary folder: a relative path is made
  // whole against the folder the caller started us in, still the current one.
  if (!switches.LogFile.empty()) options.LogFile = FullPathOf(Utf8ToWide(switches.LogFile));
  std::vector<std::wstring> tokens = Tokens(GetCommandLineW());
  options.ParameterCount = tokens.empty() ? 0 : static_cast<int>(tokens.size()) - 1;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i] == kCopyMarker && i + 5 < tokens.size()) {
      options.Copy = true;
      options.Done = HandleFrom(tokens[i + 1]);
      options.Restart = HandleFrom(tokens[i + 2]);
      options.Incomplete = HandleFrom(tokens[i + 3]);
      options.Origin = HandleFrom(tokens[i + 4]);
      options.OriginPath = tokens[i + 5];
      break;
    }
  }
  return options;
}

std::wstring OwnPath() {
  std::wstring buffer(1024, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n < buffer.size()) return buffer.substr(0, n);
    buffer.resize(buffer.size() * 2);
  }
}

// The data file: the program's name with ".log" in place of its extension.
std::string DataPathFor(const std::string& program) {
  std::string name = FileNameOf(program);
  std::size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? program : program.substr(0, program.size() - (name.size() - dot));
  return stem + ".log";
}

int Message(const std::string& text, UINT style, HWND owner = nullptr) {
  return MessageBoxW(owner, GbkToWide(text).c_str(), GbkToWide(gCaption).c_str(),
                     style | MB_SETFOREGROUND);
}

bool WindowsSixOrLater() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return GetVersionExW(&version) && version.dwMajorVersion >= 6;
#pragma GCC diagnostic pop
}

// Runs this program elevated with "-1" and returns its exit code.
int RunElevated() {
  using Execute = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
  HMODULE shell = LoadSystemLibrary(L"shell32.dll");
  auto execute = shell ? reinterpret_cast<Execute>(
                             reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteExW")))
                       : nullptr;
  if (!execute) return kExitFailure;
  std::wstring self = OwnPath();
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOZONECHECKS;
  info.lpVerb = L"runas";
  info.lpFile = self.c_str();
  info.lpParameters = L"-1";
  info.nShow = SW_SHOWNORMAL;
  if (!execute(&info)) return GetLastError() == ERROR_CANCELLED ? kExitCancelled : kExitFailure;
  if (!info.hProcess) return kExitFailure;
  DWORD code = kExitFailure;
  if (WaitForSingleObject(info.hProcess, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(info.hProcess, &code))
    code = kExitFailure;
  CloseHandle(info.hProcess);
  return static_cast<int>(code);
}

// Called just before the program's own file is removed: the process it was
// started from may end now (telling how the run went), and is waited for.
struct Release {
  const Options* Run;
  bool Signalled = false;
};

void ReleaseOrigin(void* context, bool scheduled, bool failed) {
  auto* release = static_cast<Release*>(context);
  const Options& run = *release->Run;
  if (!run.Copy || release->Signalled) return;
  release->Signalled = true;
  SetEvent(scheduled ? run.Restart : failed ? run.Incomplete : run.Done);
  if (run.Origin) WaitForSingleObject(run.Origin, 30000);
}

// Each step's outcome goes to the log (/LOG) as it happens.
class LoggedActions : public RemovalActions {
 public:
  explicit LoggedActions(RemovalActions& inner) : inner_(inner) {}
  StepOutcome Apply(const RemovalStep& step) override {
    StepOutcome outcome = inner_.Apply(step);
    const unsigned long error = GetLastError();
    static const char* const kWords[] = {"removed", "was not there", "kept (not empty)",
                                         "removed at the next start (in use)", "could not be removed"};
    const std::string line = std::string(kWords[static_cast<int>(outcome)]) + ": " + DescribeStep(step);
    LogAction(outcome == StepOutcome::Failed ? WithSystemError(line, error) : line);
    return outcome;
  }
  bool ScheduleFolder(const std::string& path) override {
    bool scheduled = inner_.ScheduleFolder(path);
    if (scheduled) LogAction("folder removed at the next start: " + path);
    else LogAction(WithSystemError("folder could not be scheduled: " + path, GetLastError()));
    return scheduled;
  }
  void Progress(std::size_t done, std::size_t total, const RemovalStep* next) override {
    inner_.Progress(done, total, next);
  }

 private:
  RemovalActions& inner_;
};

// The data file, whole. The program is built without exceptions, so it reads
// the file itself rather than through the throwing file layer.
bool ReadDataFile(const std::string& path, std::string& bytes) {
  HANDLE file = CreateFileW(GbkToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (LONGLONG(1) << 30);
  if (ok) {
    bytes.assign(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                           got == bytes.size());
  }
  CloseHandle(file);
  return ok;
}

void LogLine(const std::string& line) { LogAction(line); }

// An installation of the product that was killed is undone first, without
// a question: what it left is no part of what the data file records.
void UndoKilledInstall(const std::string& productGuid) {
  std::string problem;
  const std::string journal = JournalPathFor(productGuid, problem);
  const std::string note = TakeAdminFolderNote();
  if (!note.empty()) LogAction(note);
  if (journal.empty()) LogAction("no journal of a killed installation can be looked for: " + problem);
  const std::string untrusted = UntrustedJournalPathFor(productGuid);
  if (!untrusted.empty())
    LogAction("a journal in the temporary folder is not carried out by an elevated run: " + untrusted);
  if (journal.empty() || GetFileAttributesW(GbkToWide(journal).c_str()) == INVALID_FILE_ATTRIBUTES) return;
  LogAction("an installation of this product did not end: undoing it from " + journal);
  UndoReport report;
  if (RollBackJournal(journal, productGuid, report, LogLine) != RollBackResult::Done)
    LogAction("the journal is not carried out (another product's, unreadable and set aside, or in use)");
}

int RunRemoval(const Options& run, const std::string& origin) {
  gSilent = run.Silent;
  gDataPath = DataPathFor(origin);
  std::string bytes;
  LogAction("uninstall data: " + gDataPath);
  if (!ReadDataFile(gDataPath, bytes)) {
    LogAction(WithSystemError("error: cannot read the uninstall data file", GetLastError()));
    if (!run.Silent) Message(MissingDataMessage(gDataPath), MB_OK | MB_ICONWARNING);
    return kExitFailure;
  }
  UninstallData data =
      DecodeUninstallFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const std::string name = data.Header.ProductName;
  if (!name.empty()) gCaption = name;
  // /LOG without a name: the log is named after the product.
  unsigned long error = 0;
  if (LogLinesHeld() && !name.empty() && !OpenNumberedInstallLog(name, error)) {
    if (!run.Silent) Message(WithSystemError("cannot create the log file", error), MB_OK | MB_ICONWARNING);
    return kExitFailure;
  }
  // The setup and the uninstaller of a product exclude each other.
  if (!TakeRunLock(data.Header.ProductGuid, name,
                   IsPerUserData(data) ? RunLockScope::User : RunLockScope::Machine)) {
    if (!run.Silent) Message(AnotherRunMessage(name), MB_OK | MB_ICONWARNING);
    return kExitAnotherRun;
  }
  // Only the holder of the lock may undo a killed installation: a running
  // one holds it too.
  UndoKilledInstall(data.Header.ProductGuid);
  UninstallTexts texts = ReadUninstallTexts(data.LanguageText);
  if (!run.Silent && Message(FormatText(texts.Question, name), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    LogAction("cancelled by the user");
    return kExitCancelled;
  }

  RemovalPlan plan = BuildRemovalPlan(data, {origin, gDataPath, ProtectedSystemFolders()});
  Release release{&run};
  RemovalReport report;
  {
    ProgressWindow window;
    if (!run.Silent) window.Create(FormatText(texts.Progress, name));
    WinRemovalActions actions(run.Silent ? nullptr : &window, ReleaseOrigin, &release);
    const std::wstring aside = OwnPath() + L".old";
    if (run.Copy) actions.MoveProgramAside(aside);
    LoggedActions logged(actions);
    report = RunRemovalPlan(plan, logged);
    // The program it was started from ends with the whole outcome; its file,
    // moved beside this copy, goes once it has.
    ReleaseOrigin(&release, report.RestartNeeded(), !report.Failed.empty());
    if (actions.MovedAside()) {
      const std::string moved = SystemPathToGbk(aside);
      const StepOutcome outcome = RemoveFileNow(moved, 30);
      LogAction("program moved aside to " + moved + ": " +
                (outcome == StepOutcome::Done        ? "removed"
                 : outcome == StepOutcome::Scheduled ? "removed at the next start"
                                                     : "could not be removed"));
    }
  }
  if (!run.Silent) Message(ClosingMessage(texts, name, report), MB_OK | MB_ICONINFORMATION);
  if (report.RestartNeeded()) return kExitRestart;
  return report.Failed.empty() ? kExitDone : kExitIncomplete;
}

// The process that removes writes the log (/LOG); one that cannot be
// created ends the run before anything is removed.
int RunLoggedRemoval(const Options& options, const std::string& origin) {
  unsigned long error = 0;
  if (options.HasLog && options.LogFile.empty()) {
    const std::string program = FileNameOf(origin);
    HoldLogLines(program.substr(0, program.rfind('.')), "Uninstall");
  } else if (options.HasLog && !OpenInstallLog(options.LogFile, error)) {
    if (!options.Silent) Message(WithSystemError("cannot create the log file", error), MB_OK | MB_ICONWARNING);
    return kExitFailure;
  }
  int code = RunRemoval(options, origin);
  EndInstallLog(code);
  return code;
}

// A product installed for the current user (its data file says so) is
// removed without elevation: everything it wrote is the user's own. A data
// file that cannot be read leaves the decision as before; the copy reports it.
bool InstalledForCurrentUser() {
  gDataPath = DataPathFor(WideToGbk(OwnPath()));
  std::string bytes;
  if (!ReadDataFile(gDataPath, bytes)) return false;
  return IsPerUserData(DecodeUninstallFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The copy in the temporary folder: its own new folder with a fresh name,
// so that nothing already in the shared temporary folder can stand in for
// it. Elevated, the folder is made in the administrators' folder
// (base/AdminFolder.h) with rights for administrators and SYSTEM only, and
// checked, so that nobody else can rename or replace it. The copy is held open
// without write sharing from the check of its length until it has started.
struct TemporaryCopy {
  std::wstring Folder, Program;
  HANDLE Held = INVALID_HANDLE_VALUE;

  ~TemporaryCopy() { Release(); }
  void Release() {
    if (Held != INVALID_HANDLE_VALUE) CloseHandle(Held);
    Held = INVALID_HANDLE_VALUE;
  }
  void Remove() {
    Release();
    if (!Program.empty()) DeleteFileW(Program.c_str());
    if (!Folder.empty()) RemoveDirectoryW(Folder.c_str());
  }
};

bool FileSize(HANDLE file, std::uint64_t& size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(file, &value)) return false;
  size = static_cast<std::uint64_t>(value.QuadPart);
  return true;
}

bool MakeTemporaryCopy(const std::wstring& self, TemporaryCopy& copy) {
  std::string problem;
  const std::string parent = RunFilesFolder(problem);
  if (parent.empty()) {
    LogAction("no copy of the uninstaller can be made: " + problem);
    return false;
  }
  const std::wstring stem = GbkToWide(parent) + L"~anzun" +
                            HexOf(reinterpret_cast<void*>(static_cast<std::uintptr_t>(GetCurrentProcessId()))) + L"-";
  for (DWORD attempt = 0; attempt < 16 && copy.Folder.empty(); ++attempt) {
    const std::wstring folder = stem + HexOf(reinterpret_cast<void*>(static_cast<std::uintptr_t>(GetTickCount() + attempt)));
    if (MakeRunFolder(folder.c_str())) copy.Folder = folder;
    else if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  if (copy.Folder.empty()) return false;
  if (KeepsRunFilesForAdministrators()) {
    const std::string why = FolderPathDistrust(copy.Folder);
    if (!why.empty()) {
      LogAction("the uninstaller's folder " + WideToGbk(copy.Folder) + " is not safe: " + why);
      copy.Remove();
      return false;
    }
  }
  copy.Program = copy.Folder + L"\\~anzun.exe";
  HANDLE original = CreateFileW(self.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::uint64_t want = 0, got = 1;
  if (original != INVALID_HANDLE_VALUE) {
    if (!FileSize(original, want)) want = 2;  // never equal to a copy's
    CloseHandle(original);
  }
  if (CopyFileW(self.c_str(), copy.Program.c_str(), TRUE))
    copy.Held = CreateFileW(copy.Program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (copy.Held != INVALID_HANDLE_VALUE && FileSize(copy.Held, got) && got == want) return true;
  copy.Remove();
  return false;
}

// Step 2: the copy in the temporary folder does the work. When no copy can
// be made the program runs where it is, and its own file waits for the
// restart.
int RunFromTemporaryCopy(const Options& options) {
  std::wstring self = OwnPath();
  TemporaryCopy temporary;
  if (!MakeTemporaryCopy(self, temporary)) return RunLoggedRemoval(options, WideToGbk(self));
  const std::wstring& copy = temporary.Program;

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE events[3] = {CreateEventW(&inherit, TRUE, FALSE, nullptr),
                      CreateEventW(&inherit, TRUE, FALSE, nullptr),
                      CreateEventW(&inherit, TRUE, FALSE, nullptr)};
  HANDLE me = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &me, SYNCHRONIZE, TRUE, 0);
  std::wstring line = L"\"" + copy + L"\"" + (options.Silent ? L" /S " : L" ") +
                      (options.HasLog ? L"\"/LOG=" + options.LogFile + L"\" " : L"") + kCopyMarker;
  for (HANDLE handle : {events[0], events[1], events[2], me}) line += L" " + HexOf(handle);
  line += L" \"" + self + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(copy.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    temporary.Remove();
    return RunLoggedRemoval(options, WideToGbk(self));
  }
  temporary.Release();
  CloseHandle(process.hThread);
  HANDLE waits[4] = {events[0], events[1], events[2], process.hProcess};
  DWORD which = WaitForMultipleObjects(4, waits, FALSE, INFINITE);
  DWORD code = kExitFailure;
  if (which == WAIT_OBJECT_0) code = kExitDone;
  if (which == WAIT_OBJECT_0 + 1) code = kExitRestart;
  if (which == WAIT_OBJECT_0 + 2) code = kExitIncomplete;
  if (which == WAIT_OBJECT_0 + 3) GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}

}  // namespace

void ReportDamagedData(const std::string& detail) {
  LogAction("error: the uninstall data file is damaged: " + detail);
  EndInstallLog(kExitFailure);
  if (!gSilent) Message(DamagedDataMessage(gDataPath, detail), MB_OK | MB_ICONERROR);
  ExitProcess(kExitFailure);
}

}  // namespace anz

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  using namespace anz;
  RestrictDllSearch();
  // Read first: a relative /LOG= names a file in the caller's folder.
  Options options = ReadOptions();
  // A process's current folder cannot be removed on Windows: work from the
  // temporary folder, whatever folder the caller started us in.
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH, temp);
  if (n > 0 && n < MAX_PATH) SetCurrentDirectoryW(temp);
  if (options.Copy) {
    int code = RunLoggedRemoval(options, WideToGbk(options.OriginPath));
    // The copy and then its folder go at the next restart.
    const std::wstring self = OwnPath();
    MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExW(self.substr(0, self.rfind(L'\\')).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return code;
  }
  if (options.ParameterCount == 0 && WindowsSixOrLater() && !InstalledForCurrentUser()) return RunElevated();
  return RunFromTemporaryCopy(options);
}
