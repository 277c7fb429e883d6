#include <gtest/gtest.h>

#include <windows.h>


#include "app/StartUp.h"
#include "engine/InstallWizard.h"
#include "package/TempFileList.h"
#include "platform/Files.h"
#include "platform/Prompts.h"
#include "platform/RunLock.h"
#include "platform/InstallLog.h"
#include "base/LogHeader.h"
#include "base/RunLockName.h"
#include "platform/System.h"
#include "platform/SystemLibrary.h"
#include "text/Encoding.h"
#include "base/File.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"
#include "text/WideUtf8.h"
#include "win/TestSupport.h"

namespace anz {
namespace {

// A pipe whose writer sends a few bytes and goes away: the reader's open
// succeeds and a later read fails. Each whole-file reader must report that
// failure instead of the bytes it got before.
class BrokenPipe {
 public:
  BrokenPipe() : path_("\\\\.\\pipe\\anz-" + NewGuidName()) {
    server_ = CreateNamedPipeW(GbkToWide(path_).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                               4096, 4096, 0, nullptr);
    if (server_ != INVALID_HANDLE_VALUE) writer_ = CreateThread(nullptr, 0, Serve, server_, 0, nullptr);
  }
  ~BrokenPipe() {
    if (writer_) {
      WaitForSingleObject(writer_, INFINITE);
      CloseHandle(writer_);
    }
  }
  bool Made() const { return server_ != INVALID_HANDLE_VALUE; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  HANDLE server_;
  HANDLE writer_ = nullptr;

  // The writer's side, on a thread of its own.
  static DWORD WINAPI Serve(void* pipe) {
    HANDLE server = static_cast<HANDLE>(pipe);
    ConnectNamedPipe(server, nullptr);
    DWORD written = 0;
    WriteFile(server, "ab", 2, &written, nullptr);
    FlushFileBuffers(server);
    CloseHandle(server);
    return 0;
  }
};

TEST(WholeFiles, AReadFailingAfterTheOpenIsReportedByEveryReader) {
  {
    BrokenPipe pipe;
    ASSERT_TRUE(pipe.Made());
    std::string bytes = "stale";
    EXPECT_FALSE(TryReadFileBytes(pipe.Path(), bytes));
    EXPECT_EQ(bytes, "");
  }
  {
    BrokenPipe pipe;
    std::string line;
    EXPECT_FALSE(ReadFirstLine(pipe.Path(), line));
  }
  {
    BrokenPipe pipe;
    EXPECT_THROW(ReadFileBytes(pipe.Path()), FileError);
  }
}

TEST(WholeFiles, WriteAndReadBackOrFailInAMissingFolder) {
  const std::string folder = TempFolderPath() + "anz-" + NewGuidName();
  EXPECT_FALSE(TryWriteFileBytes(folder + "\\a.txt", "x"));
  std::string bytes;
  EXPECT_FALSE(TryReadFileBytes(folder + "\\a.txt", bytes));
  ASSERT_TRUE(CreateFolderChain(folder));
  const std::string text = "first line";
  ASSERT_TRUE(TryWriteFileBytes(folder + "\\a.txt", text + "\r\nsecond"));
  EXPECT_TRUE(TryReadFileBytes(folder + "\\a.txt", bytes));
  EXPECT_EQ(bytes, text + "\r\nsecond");
  std::string line;
  EXPECT_TRUE(ReadFirstLine(folder + "\\a.txt", line));
  EXPECT_EQ(line, text);
  DeleteFileIfExists(folder + "\\a.txt");
  RemoveDirectoryW(GbkToWide(folder).c_str());
}

// The probe of the install passes answers for a whole missing folder at
// once: it must still find every file that is there, also in a folder it
// found missing earlier in the list and that was made since.
TEST(FileProbe, FindsWhatIsThereAndLooksAgainWhenTheFolderChanges) {
  TempFolder temp;
  const std::string there = temp.Path() + "\\有";
  const std::string missing = temp.Path() + "\\无";
  const std::string blocked = temp.Path() + "\\文件";  // a file where a folder would be
  ASSERT_TRUE(CreateFolderChain(there));
  ASSERT_TRUE(TryWriteFileBytes(there + "\\a.txt", "a"));
  ASSERT_TRUE(TryWriteFileBytes(blocked, "b"));
  struct Case {
    std::string path;
    bool exists;
  };
  FileProbe probe;
  const Case cases[] = {
      {there + "\\a.txt", true},      {there + "\\b.txt", false},     {missing + "\\a.txt", false},
      {missing + "\\b.txt", false},   {blocked + "\\a.txt", false},   {there + "\\a.txt", true},
      {temp.Path() + "\\有", false},  // a folder is not a file
  };
  for (const Case& c : cases) EXPECT_EQ(probe.FileExists(c.path), c.exists) << c.path;
  // The missing folder made, with a file in it: asked again after another
  // folder, the probe finds it.
  ASSERT_TRUE(CreateFolderChain(missing));
  ASSERT_TRUE(TryWriteFileBytes(missing + "\\a.txt", "c"));
  EXPECT_TRUE(probe.FileExists(missing + "\\a.txt"));
  for (const std::string& file : {there + "\\a.txt", missing + "\\a.txt", blocked}) DeleteFileIfExists(file);
  RemoveDirectoryW(GbkToWide(there).c_str());
  RemoveDirectoryW(GbkToWide(missing).c_str());
}

// A file in a drive's root: "C:" alone names the current folder on that
// drive, which may be gone; the probe must look at the root itself.
TEST(FileProbe, AFileInADriveRootIsFoundWhateverTheDrivesCurrentFolder) {
  wchar_t saved[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  if (!SetCurrentDirectoryW(L"Z:\\")) GTEST_SKIP() << "no drive Z: to stand in";
  const std::wstring gone = L"C:\\anz-gone-" + GbkToWide(NewGuidName());
  ASSERT_TRUE(SetEnvironmentVariableW(L"=C:", gone.c_str()));
  const std::string file = "C:\\anz-probe-" + NewGuidName() + ".txt";
  ASSERT_TRUE(TryWriteFileBytes(file, "x"));
  EXPECT_TRUE(FileProbe().FileExists(file));
  DeleteFileIfExists(file);
  SetEnvironmentVariableW(L"=C:", nullptr);
  SetCurrentDirectoryW(saved);
}

TEST(StartUp, ElevationRelaunchOnlyFromWindows6WithoutOtherParameters) {
  const RunSwitches none = ParseRunSwitches("setup.exe");
  const RunSwitches silent = ParseRunSwitches("setup.exe /S /D=C:\\A B");
  const RunSwitches other = ParseRunSwitches("setup.exe x");
  const RunSwitches child = ParseRunSwitches("setup.exe -1 /S");
  EXPECT_TRUE(NeedsElevationRelaunch(true, 6, none));
  EXPECT_TRUE(NeedsElevationRelaunch(true, 10, none));
  EXPECT_TRUE(NeedsElevationRelaunch(true, 6, silent));
  EXPECT_FALSE(NeedsElevationRelaunch(true, 6, other));
  EXPECT_FALSE(NeedsElevationRelaunch(true, 6, child));
  EXPECT_FALSE(NeedsElevationRelaunch(true, 5, none));
  EXPECT_FALSE(NeedsElevationRelaunch(false, 6, none));
}

// Whether this Windows gives private namespaces at all. Wine 8 does not
// (kernel32 has no CreatePrivateNamespaceW, and CreateBoundaryDescriptorW
// gives no descriptor): a machine-scope run then locks the name every
// session shares.
bool HasPrivateNamespaces() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  using CreateBoundary = HANDLE(WINAPI*)(LPCWSTR, ULONG);
  using DeleteBoundary = VOID(WINAPI*)(HANDLE);
  const auto create =
      reinterpret_cast<CreateBoundary>(reinterpret_cast<void*>(GetProcAddress(kernel, "CreateBoundaryDescriptorW")));
  const auto remove =
      reinterpret_cast<DeleteBoundary>(reinterpret_cast<void*>(GetProcAddress(kernel, "DeleteBoundaryDescriptor")));
  if (!create || !remove || !GetProcAddress(kernel, "AddSIDToBoundaryDescriptor") ||
      !GetProcAddress(kernel, "CreatePrivateNamespaceW") || !GetProcAddress(kernel, "OpenPrivateNamespaceW"))
    return false;
  HANDLE boundary = create(L"anz-probe", 0);
  if (!boundary) return false;
  remove(boundary);
  return true;
}

// A mutex another run holds; CreateMutexW's error in Error (0 or
// ERROR_ALREADY_EXISTS).
struct HeldMutex {
  explicit HeldMutex(const std::string& name)
      : Handle(CreateMutexW(nullptr, FALSE, GbkToWide(name).c_str())), Error(GetLastError()) {}
  ~HeldMutex() {
    if (Handle) CloseHandle(Handle);
  }
  HANDLE Handle;
  DWORD Error;
};

// A run that took its product's lock must keep it (another process trying
// the name then finds it), and a lock held elsewhere under the name the run
// uses must stop the run, whatever letter case its GUID is written in. The
// names are written out here, not taken from RunLockName: they are what
// another build of the setup or the uninstaller meets.
TEST(RunLock, HeldForTheProcessAndRespectedWhenHeldElsewhere) {
  struct Case {
    const char* fault;
    RunLockScope scope;
    const char* prefix;  // of the object name the run locks
    const char* guid;
  };
  const Case cases[] = {
      {"a user-scope run must lock in its own session", RunLockScope::User, "Local\\",
       "7A6B5C4D-0000-1111-2222-333344445551"},
      {"a machine-scope run without the private namespace must lock the name of every session",
       RunLockScope::Machine, "Global\\", "7A6B5C4D-0000-1111-2222-333344445552"},
  };
  const bool namespaces = HasPrivateNamespaces();
  for (const Case& c : cases) {
    // With private namespaces (Windows 6 and later) an elevated machine-scope
    // run locks a name in the administrators' namespace, which no other
    // process can hold without being elevated; the second test below covers
    // it there.
    if (c.scope == RunLockScope::Machine && namespaces) continue;
    const std::string held = c.guid;
    std::string lower = held;
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    {
      HeldMutex other(c.prefix + std::string("Anzhuang.Run.") + held);
      ASSERT_NE(nullptr, other.Handle) << c.fault;
      ASSERT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), other.Error) << c.fault;
      EXPECT_FALSE(TakeRunLock(held, "甲", c.scope)) << c.fault << ": a lock held by another run must stop this one";
      EXPECT_FALSE(TakeRunLock(lower, "甲", c.scope)) << c.fault << ": the GUID's case must not matter";
    }

    const std::string mine = held + "6";
    ASSERT_TRUE(TakeRunLock(mine, "乙", c.scope)) << c.fault;
    HeldMutex probe(c.prefix + std::string("Anzhuang.Run.") + mine);
    ASSERT_NE(nullptr, probe.Handle) << c.fault;
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), probe.Error) << c.fault << ": the taken lock must stay held";
  }
}

// The two scopes lock different names: a name any user may create in every
// session does not stop a per-user run (nor another user's per-user run of
// the product), a name in this session does not stop a machine-scope run;
// and each scope's own second run is stopped, whichever namespace it took.
TEST(RunLock, TheScopesLockDifferentNames) {
  struct Case {
    const char* fault;
    RunLockScope scope;
    const char* otherName;  // a name of the same product that is not this scope's
    const char* guid;
  };
  const Case cases[] = {
      {"a user-scope run stopped by a squatter on the name of every session", RunLockScope::User,
       "Global\\Anzhuang.Run.7A6B5C4D-0000-1111-2222-333344445561", "7A6B5C4D-0000-1111-2222-333344445561"},
      {"a machine-scope run stopped by a name in the user's own session", RunLockScope::Machine,
       "Local\\Anzhuang.Run.7A6B5C4D-0000-1111-2222-333344445562", "7A6B5C4D-0000-1111-2222-333344445562"},
  };
  for (const Case& c : cases) {
    HeldMutex other(c.otherName);
    ASSERT_NE(nullptr, other.Handle) << c.fault;
    ASSERT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), other.Error) << c.fault;
    EXPECT_TRUE(TakeRunLock(c.guid, "丙", c.scope)) << c.fault;
    EXPECT_FALSE(TakeRunLock(c.guid, "丙", c.scope)) << c.fault << ": a second run of the same scope must be stopped";
  }
}

// Where the private namespace cannot be had, the run goes on under the
// shared name and its log says so, naming the lock it took.
TEST(RunLock, MachineScopeFallbackIsLogged) {
  if (HasPrivateNamespaces()) GTEST_SKIP() << "this Windows has private namespaces: no fallback to show";
  TempFolder dir;
  const std::string log = dir.Path() + "\\lock.log";
  unsigned long error = 0;
  ASSERT_TRUE(OpenInstallLog(GbkToWide(log), error)) << error;
  const bool taken = TakeRunLock("7a6b5c4d-0000-1111-2222-333344445571", "丁", RunLockScope::Machine);
  EndInstallLog(0);
  EXPECT_TRUE(taken) << "a lock without the private namespace must not stop the run";
  const std::string text = FileContent(log);
  const std::string name = "Global\\Anzhuang.Run.7A6B5C4D-0000-1111-2222-333344445571";
  const std::size_t line = text.find("administrators' namespace");
  ASSERT_NE(std::string::npos, line) << text;
  EXPECT_NE(std::string::npos, text.find(name, line)) << text;
  EXPECT_EQ(text.find(name), text.rfind(name)) << "one line, not one per attempt: " << text;
}

TEST(Prompts, GoThroughTheCurrentPromptWithTheCaption) {
  RecordingPrompt prompt;
  prompt.Answers = {false, true};
  ScopedPrompt use(&prompt);
  MessageCaption = "演示";
  ShowInfo("甲");
  ShowWarning("乙");
  EXPECT_FALSE(AskYesNo("丙?"));
  EXPECT_TRUE(AskYesNo("丁?"));
  ASSERT_EQ(prompt.Shown.size(), 4u);
  EXPECT_EQ(prompt.Shown[0].Kind, PromptKind::Info);
  EXPECT_EQ(prompt.Shown[1].Kind, PromptKind::Warning);
  EXPECT_EQ(prompt.Shown[2].Kind, PromptKind::Question);
  EXPECT_EQ(prompt.Shown[3].Text, "丁?");
  EXPECT_EQ(prompt.Shown[0].Caption, "演示");
}

// A library asked for by a plain name would be searched in the program's
// folder and the current folder too; ours come from the system folder or
// not at all.
TEST(LoadSystemLibrary, LoadsFromTheSystemFolderOnly) {
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(length, 0u);
  for (const wchar_t* name : {L"msftedit.dll", L"atl.dll", L"shell32.dll"}) {
    HMODULE module = LoadSystemLibrary(name);
    ASSERT_NE(module, nullptr) << WideToUtf8(name);
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(module, path, MAX_PATH), 0u);
    EXPECT_EQ(CompareStringOrdinal(path, static_cast<int>(length), system, static_cast<int>(length), TRUE),
              CSTR_EQUAL)
        << WideToUtf8(path);
  }

  // A library of a name the system folder does not have, planted in the
  // current folder: found by its plain name, never by LoadSystemLibrary.
  TempFolder temp;
  const std::wstring folder = GbkToWide(temp.Path());
  const std::wstring planted = folder + L"\\anz-planted-lib.dll";
  ASSERT_TRUE(CopyFileW((GbkToWide(FolderOf(ModulePath())) + L"\\codec.dll").c_str(), planted.c_str(), TRUE));
  wchar_t previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  HMODULE byName = LoadLibraryW(L"anz-planted-lib.dll");
  HMODULE bySystem = LoadSystemLibrary(L"anz-planted-lib.dll");
  SetCurrentDirectoryW(previous);
  EXPECT_NE(byName, nullptr) << "the plant must be loadable for the test to mean anything";
  EXPECT_EQ(bySystem, nullptr);
  if (byName) FreeLibrary(byName);
}

// Sizes on the wizard's pages were always written with ".", whatever the
// user's regional settings say. Windows reads the user's choice from
// HKCU\Control Panel\International (sDecimal); the first read in a process
// sees it.
TEST(UserDecimalSeparator, IsTheOneOfTheUsersRegionalSettings) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\International", 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  wchar_t saved[16] = {};
  DWORD size = sizeof saved;
  const bool had = RegQueryValueExW(key, L"sDecimal", nullptr, nullptr, reinterpret_cast<BYTE*>(saved), &size) ==
                   ERROR_SUCCESS;
  ASSERT_EQ(RegSetValueExW(key, L"sDecimal", 0, REG_SZ, reinterpret_cast<const BYTE*>(L","), 4), ERROR_SUCCESS);
  const std::string separator = UserDecimalSeparator();
  if (had)
    RegSetValueExW(key, L"sDecimal", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved), size);
  else
    RegDeleteValueW(key, L"sDecimal");
  RegCloseKey(key);
  EXPECT_EQ(separator, ",");
  EXPECT_EQ(FormatSize(1536, separator), "1,50KB");
}

TEST(ReadOSVersion, ReportsTheWindowsOfThePrefix) {
  OSVERSIONINFOA info;
  ASSERT_TRUE(ReadOSVersion(info));
  EXPECT_EQ(info.dwOSVersionInfoSize, 148u);
  EXPECT_GE(info.dwMajorVersion, 5u);
}

// The ResumeFile names the media folder the copy installs from: it is read
// only beside the copy a run made in its own run folder. One beside a setup
// anywhere else (a Downloads folder) may have been put there by anyone.
TEST(ResumeFile, ReadOnlyBesideTheRunsOwnCopyWithATrailingBackslash) {
  TempFolder downloads;
  Paths().ExePath = downloads.Path() + "\\setup.exe";
  Paths().ExeFolder = downloads.Path() + "\\";
  ASSERT_TRUE(TryWriteFileBytes(Paths().ExePath + ".bpt", "D:\\planted\r\n"));
  {
    TInstallWizard wizard;
    EXPECT_FALSE(wizard.ReadMediaFolder()) << "a ResumeFile beside a setup outside a run folder was read";
    EXPECT_EQ(Paths().MediaFolder, "");
  }
  ProcessTempFiles().DeleteAll();
  // A folder named like a run folder but elsewhere is no run folder either.
  const std::string lookalike = downloads.Path() + "\\anz-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\\";
  ASSERT_TRUE(CreateFolderChain(lookalike));
  Paths().ExePath = lookalike + "setup.exe";
  Paths().ExeFolder = lookalike;
  ASSERT_TRUE(TryWriteFileBytes(Paths().ExePath + ".bpt", "D:\\planted\r\n"));
  {
    TInstallWizard wizard;
    EXPECT_FALSE(wizard.ReadMediaFolder()) << "a folder named anz-... outside the run files folder was taken for a run folder";
  }

  Paths().ExeFolder = ProcessTempFiles().RunFolder();
  Paths().ExePath = Paths().ExeFolder + "setup.exe";
  ProcessTempFiles().Add(Paths().ExePath + ".bpt");
  TInstallWizard wizard;
  EXPECT_FALSE(wizard.ReadMediaFolder());
  EXPECT_EQ(Paths().MediaFolder, "");

  struct Case { std::string line; std::string folder; };
  const Case cases[] = {
      {"D:\\\r\n", "D:\\"},
      {"D:\\光盘\r\nsecond line\r\n", "D:\\光盘\\"},
      {"E:\\disc", "E:\\disc\\"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(TryWriteFileBytes(Paths().ExePath + ".bpt", c.line));
    EXPECT_TRUE(wizard.ReadMediaFolder()) << c.line;
    EXPECT_EQ(Paths().MediaFolder, c.folder);
  }
  ProcessTempFiles().DeleteAll();
}

// The copy's own goes with the wizard; one beside a setup elsewhere is
// someone else's and stays.
TEST(ResumeFile, DeletedWithTheWizardOnlyBesideTheRunsCopy) {
  TempFolder dir;
  Paths().ExePath = dir.Path() + "\\setup.exe";
  ASSERT_TRUE(TryWriteFileBytes(Paths().ExePath + ".bpt", "D:\\\r\n"));
  { TInstallWizard wizard; }
  EXPECT_TRUE(FileExists(Paths().ExePath + ".bpt")) << "a file beside a setup outside a run folder was deleted";
  Paths().ExePath = ProcessTempFiles().RunFolder() + "setup.exe";
  ASSERT_TRUE(TryWriteFileBytes(Paths().ExePath + ".bpt", "D:\\\r\n"));
  { TInstallWizard wizard; }
  EXPECT_FALSE(FileExists(Paths().ExePath + ".bpt"));
  ProcessTempFiles().DeleteAll();
}

// /LOG without a name: the lines logged before the product was known come
// first, a second run never overwrites the first one's log (nor a folder or
// file that holds the next name), and a run that never learnt the product
// still leaves its log, named after the program.
TEST(NumberedInstallLog, KeepsEarlierLogsAndTheLinesBeforeTheName) {
  TempFolder dir;
  SetEnvironmentVariableW(L"TMP", GbkToWide(dir.Path() + "\\").c_str());
  SYSTEMTIME now;
  GetLocalTime(&now);
  const LogTime date{now.wYear, now.wMonth, now.wDay};
  auto pathOf = [&](const char* product, const char* kind, int n) {
    return dir.Path() + "\\" + NumberedLogName(product, kind, date, n);
  };
  unsigned long error = 0;

  HoldLogLines("setup", "Setup");
  LogAction("before the name");
  ASSERT_TRUE(LogLinesHeld());
  ASSERT_TRUE(OpenNumberedInstallLog("产品", error)) << error;
  LogAction("after the name");
  EndInstallLog(0);
  const std::string first = FileContent(pathOf("产品", "Setup", 1));
  EXPECT_NE(std::string::npos, first.find("before the name")) << first;
  EXPECT_LT(first.find("before the name"), first.find("after the name")) << first;

  ASSERT_TRUE(CreateDirectoryW(GbkToWide(pathOf("产品", "Setup", 2)).c_str(), nullptr));
  HoldLogLines("setup", "Setup");
  ASSERT_TRUE(OpenNumberedInstallLog("产品", error)) << error;
  LogAction("second run");
  EndInstallLog(1618);
  EXPECT_EQ(first, FileContent(pathOf("产品", "Setup", 1))) << "the first log was changed";
  EXPECT_NE(std::string::npos, FileContent(pathOf("产品", "Setup", 3)).find("exit code 1618"));

  HoldLogLines("my setup", "Setup");
  LogAction("damaged package");
  EndInstallLog(2);
  EXPECT_NE(std::string::npos, FileContent(pathOf("my setup", "Setup", 1)).find("damaged package"));

  // A process that hands the run over (media copy) drops what it held.
  HoldLogLines("handed over", "Setup");
  LogAction("parent");
  CloseInstallLog();
  EndInstallLog(0);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(GbkToWide(pathOf("handed over", "Setup", 1)).c_str()));
  SetEnvironmentVariableW(L"TMP", nullptr);
}

TEST(ShellRunElevatedAndWait, AProgramThatCannotStartGivesTheFailureCode) {
  // A relaunch whose child never ran must not end with 0, which a caller
  // reads as success.
  std::uint32_t code = 99;
  unsigned long error = 0;
  TempFolder dir;
  const RelaunchResult result =
      ShellRunElevatedAndWait(GbkToWide(dir.Path() + "\\no such setup.exe"), L"-1", code, error);
  EXPECT_EQ(result, RelaunchResult::NotStarted);
  EXPECT_NE(error, 0u);
  EXPECT_EQ(RelaunchExitCode(result, code), 2);
  EXPECT_EQ(RelaunchExitCode(RelaunchResult::Refused, 0), 1);
  EXPECT_EQ(RelaunchExitCode(RelaunchResult::Ended, 3010), 3010);
}

TEST(RunElevatedAndWait, ReturnsTheExitCodeOfAProgramThatEndsAtOnce) {
  // cmd.exe ships with Wine; "/c exit 7" ends at once with code 7.
  EXPECT_EQ(RunElevatedAndWait("cmd.exe", "/c exit 7"), 7u);
}

}  // namespace
}  // namespace anz

namespace anz {
namespace {

// The temporary folder of this process, redirected for one test.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::string& path) {
    SetEnvironmentVariableW(L"TMP", GbkToWide(path + "\\").c_str());
  }
  ~ScopedTempFolder() { SetEnvironmentVariableW(L"TMP", nullptr); }
};

// A media setup runs from a copy: the copy must be the run's own (a new
// folder, never a name in the shared temporary folder that someone else may
// have filled) and complete, or nothing is started.
class MediaCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    ProcessTempFiles().DeleteAll();
    ASSERT_TRUE(CreateFolderChain(media_));
    ASSERT_TRUE(CreateFolderChain(temp_));
    // The marker leaves "<its path>.ran" when it is started.
    ASSERT_TRUE(CopyFileReplacing(FolderOf(ModulePath()) + "\\anz_marker.exe", media_ + "\\setup.exe"));
    Paths().ExePath = media_ + "\\setup.exe";
    Paths().ExeFolder = media_ + "\\";
    ASSERT_EQ(TempFolderPath(), temp_ + "\\");
    // A stale or planted file under the name a fixed copy would have.
    ASSERT_TRUE(TryWriteFileBytes(temp_ + "\\setup.exe", "planted"));
  }
  void TearDown() override { ProcessTempFiles().DeleteAll(); }

  TempFolder dir_;
  std::string media_ = dir_.Path() + "\\光盘";
  std::string temp_ = dir_.Path() + "\\temp";
  ScopedTempFolder redirect_{temp_};
};

TEST_F(MediaCopy, GoesIntoTheRunsOwnFolderWithTheResumeFileAndLeavesWithTheRun) {
  ASSERT_TRUE(TryWriteFileBytes(media_ + "\\_Setup.dat", "package"));
  TInstallWizard wizard;
  const std::string copy = wizard.CopyMediaToRunFolder();
  EXPECT_EQ(copy, ProcessTempFiles().RunFolder() + "setup.exe");
  EXPECT_EQ(FileContent(copy), FileContent(Paths().ExePath));
  EXPECT_EQ(FileContent(ProcessTempFiles().RunFolder() + "_Setup.dat"), "package");
  EXPECT_EQ(FileContent(copy + ".bpt"), media_ + "\\\r\n");
  EXPECT_EQ(FileContent(temp_ + "\\setup.exe"), "planted");
  ProcessTempFiles().DeleteAll();
  EXPECT_FALSE(FileExists(copy));
  EXPECT_FALSE(FolderExists(FolderOf(copy)));
}

TEST_F(MediaCopy, AFailedCopyIsAnErrorAndNothingIsStarted) {
  // No "_Setup.dat" on the media: the second copy fails.
  TInstallWizard wizard;
  EXPECT_THROW(wizard.RelaunchFromTemp(L"", true), FileError);
  EXPECT_EQ(FileContent(temp_ + "\\setup.exe"), "planted");
  EXPECT_FALSE(FileExists(temp_ + "\\setup.exe.ran"));
  EXPECT_FALSE(FileExists(ProcessTempFiles().RunFolder() + "setup.exe.ran"));
}

TEST_F(MediaCopy, StartsTheCopyWithTheSwitchesAndEndsWithItsExitCode) {
  // This copy exits with 37 and leaves its arguments in "<its path>.args".
  ASSERT_TRUE(CopyFileReplacing(FolderOf(ModulePath()) + "\\anz_exit_now.exe", Paths().ExePath));
  ASSERT_TRUE(TryWriteFileBytes(media_ + "\\_Setup.dat", "package"));
  TInstallWizard wizard;
  EXPECT_EQ(wizard.RelaunchFromTemp(L"/S /D=C:\\新 文件夹", true), 37);
  const std::string args = ProcessTempFiles().RunFolder() + "setup.exe.args";
  EXPECT_NE(FileContent(args).find("/S /D=C:\\新 文件夹"), std::string::npos) << FileContent(args);
  EXPECT_EQ(FileContent(temp_ + "\\setup.exe"), "planted");
  DeleteFileIfExists(args);
}

// A process that is not elevated (nor started elevated with "-1") would
// write the copy where the same user's unelevated programs can swap it, and
// then start it elevated: it starts the program on the media elevated
// instead, with "-1" and the switches, and copies nothing.
TEST_F(MediaCopy, AnUnelevatedProcessStartsTheMediaProgramElevatedAndCopiesNothing) {
  ASSERT_TRUE(CopyFileReplacing(FolderOf(ModulePath()) + "\\anz_exit_now.exe", Paths().ExePath));
  ASSERT_TRUE(TryWriteFileBytes(media_ + "\\_Setup.dat", "package"));
  TInstallWizard wizard;
  // (The exit code that comes back is ShellExecuteEx's business: under Wine
  // a "runas" start from this elevated test process reports 0.)
  wizard.RelaunchFromTemp(L"/S", false);
  EXPECT_NE(FileContent(Paths().ExePath + ".args").find("-1 /S"), std::string::npos)
      << "the program on the media was not started with -1 and the switches: " << FileContent(Paths().ExePath + ".args");
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(GbkToWide(temp_ + "\\anz-*").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a run folder was made";
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

}  // namespace
}  // namespace anz
