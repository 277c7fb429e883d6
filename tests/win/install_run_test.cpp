// The installation run on packages built here by the container writer:
// files with their bytes, times and attributes, folder items, the overwrite
// rule, the Windows version filter, components, the per-file flags, busy
// files, missing volumes and an error in the middle of the run.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "base/AdminFolder.h"
#include "base/File.h"
#include "config/Records.h"
#include "engine/FileStamps.h"
#include "engine/FileTargets.h"
#include "engine/InstallWizard.h"
#include "engine/PostCopyActions.h"
#include "engine/ProcessLauncher.h"
#include "package/TempFileList.h"
#include "package/format/BlockCodec.h"
#include "package/format/ContainerWriter.h"
#include "package/format/VolumeName.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/RegistryRead.h"
#include "platform/RunJournalFile.h"
#include "platform/System.h"
#include "text/Encoding.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"
#include "win/RegistryProbe.h"
#include "win/TestSupport.h"

namespace anz {
namespace {

std::string TextOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The rights of `folder` as an elevated run judges them; empty when trusted.
std::string FolderDistrust(const std::string& folder) { return FolderPathDistrust(GbkToWide(folder)); }

std::string JournalOf(const std::string& productGuid) {
  std::string problem;
  const std::string path = JournalPathFor(productGuid, problem);
  EXPECT_FALSE(path.empty()) << problem;
  return path;
}
Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string FileText(const std::string& path) {
  std::string bytes;
  return TryReadFileBytes(path, bytes) ? bytes : std::string("<missing>");
}

Bytes BuiltLibrary(const char* name) {
  std::string bytes;
  TryReadFileBytes(JoinPath(FolderOf(ModulePath()), name), bytes);
  return BytesOf(bytes);
}

Bytes FileData(std::size_t size, unsigned seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i * 31 + seed * 7) % 251);
  return b;
}

DWORD Attributes(const std::string& path) { return GetFileAttributesW(GbkToWide(path).c_str()); }

// The last-write time of a file as local SYSTEMTIME.
SYSTEMTIME LocalWriteTime(const std::string& path) {
  SYSTEMTIME local{};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(GbkToWide(path).c_str(), GetFileExInfoStandard, &data)) return local;
  FILETIME localTime{};
  FileTimeToLocalFileTime(&data.ftLastWriteTime, &localTime);
  FileTimeToSystemTime(&localTime, &local);
  return local;
}

// Every temporary name a write leaves in `folder`.
int PendingFilesIn(const std::string& folder) {
  int count = 0;
  EnumerateFolder(folder, [&](const std::string& name, bool) {
    // Temporary files being written, and backups of replaced files.
    const std::string tail = name.size() > 4 ? name.substr(name.size() - 4) : std::string();
    if (name.rfind("~", 0) == 0 && (tail == ".tmp" || tail == ".bak")) ++count;
    return true;
  });
  return count;
}

// Records what the run would start, and when: `Before` is asked at each
// call, so a test can see what existed at that moment.
class RecordingLauncher : public ProcessLauncher {
 public:
  std::vector<std::string> Calls;
  std::function<std::string()> State;

  void ExecuteAndWait(const std::string& file, const std::string& parameters) override {
    Calls.push_back("wait " + file + " " + parameters + (State ? " " + State() : ""));
  }
  void StartProgram(const std::string& program, const std::string& arguments) override {
    Calls.push_back("start " + program + " " + arguments);
  }
  void OpenOrRunElevated(const std::string& path, unsigned long) override { Calls.push_back("open " + path); }
};

// Windows' own programs are started from the system folder (Wine's), never
// by a plain name that the search would look for in the setup's folder first.
const std::string kSystem32 = "C:\\windows\\system32\\";

constexpr double k2020March15Noon = 43905.5;  // days since 30 December 1899

class InstallRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProcessTempFiles().DeleteAll();
    ClearQuitRequest();
    Paths().ExePath = dir_.Path() + "\\setup.exe";
    Paths().ExeFolder = dir_.Path() + "\\";
    Paths().MediaFolder.clear();
    content_.UnpackLibrary = BuiltLibrary("unpack.dll");
    content_.CodecLibrary = BuiltLibrary("codec.dll");
    content_.MusicLibrary = BuiltLibrary("music.dll");
    content_.Uninstaller = BytesOf("MZ uninstaller image");
    Setting("安装文件夹", "默认安装路径", InstallFolder());
    Setting("", "产品名称", "测试产品");
    SetCurrentLauncher(&launcher_);
  }
  void TearDown() override {
    SetCurrentLauncher(nullptr);
    ClearQuitRequest();
    ProcessTempFiles().DeleteAll();
  }

  std::string InstallFolder() const { return dir_.Path() + "\\目标 文件夹"; }
  std::string Target(const std::string& name) const { return InstallFolder() + "\\" + name; }

  void Setting(const std::string& section, const std::string& key, const std::string& value) {
    config_.SectionItems().push_back({section, kGeneralSetting, key, value});
  }
  // A product file below the install folder; its data goes into the package,
  // in blocks of `blockSize` bytes, unless `withChunk` is false.
  TCOMPILE_FILE_DATA& File(const std::string& relative, const Bytes& data, std::uint16_t flags = 0,
                           bool withChunk = true, std::size_t blockSize = 64) {
    const std::int32_t index = static_cast<std::int32_t>(config_.FileItems().size()) + 1;
    std::string folder = "操作系统\\默认安装文件夹";
    if (relative.find('\\') != std::string::npos) folder += "\\" + FolderOf(relative);
    config_.FileItems().push_back({index, "D:\\构建\\" + FileNameOf(relative), folder, "",
                                   std::int64_t(data.size()), k2020March15Noon, kProductFile, flags});
    if (withChunk)
      content_.Files.push_back({std::uint32_t(index), EncodeFileBlocks(content_.Mode, data.data(), data.size(), blockSize)});
    return config_.FileItems().back();
  }
  TCOMPILE_FILE_DATA& Folder(const std::string& relative, std::uint16_t flags) {
    config_.FileItems().push_back({0, "", "操作系统\\默认安装文件夹\\" + relative, "", -1, 0.0, kProductFolder, flags});
    return config_.FileItems().back();
  }
  void Component(const std::string& filePath, std::uint8_t when, const std::string& checkKey = "",
                 const std::string& checkValue = "") {
    TCOMPILE_COMPONENT_DATA item;
    item.Name = FileNameOf(filePath);
    item.FilePath = filePath;
    item.When = when;
    item.CheckKey = checkKey;
    item.CheckValue = checkValue;
    config_.ComponentItems().push_back(item);
  }

  PackageContent& Content() {
    content_.Config = config_.WriteStream();
    return content_;
  }
  std::unique_ptr<TInstallWizard> LoadSelfContained() {
    EXPECT_TRUE(TryWriteFileBytes(Paths().ExePath, TextOf(WriteSelfContained(BytesOf("MZ stub"), Content()))));
    return Load();
  }
  std::unique_ptr<TInstallWizard> Load() {
    auto wizard = std::make_unique<TInstallWizard>();
    wizard->LoadPackage(nullptr, nullptr, nullptr);
    return wizard;
  }

  TempFolder dir_;
  RecordingPrompt prompt_;
  ScopedPrompt scopedPrompt_{&prompt_};
  RecordingLauncher launcher_;
  TCompileInfo config_;
  PackageContent content_;
};

class EveryMode : public InstallRunTest, public ::testing::WithParamInterface<CompressMode> {};

TEST_P(EveryMode, WritesEveryFileWithItsBytesTimeAndAttributesAndRecordsIt) {
  content_.Mode = GetParam();
  const Bytes big = FileData(1000, 1), small = FileData(5, 2);
  File("app.exe", big);
  File("bin\\只读.dll", small, kFlagReadOnly);
  File("隐藏.dat", small, kFlagHidden | kFlagOverwrite);
  File("empty.txt", Bytes{}, 0, false);
  // Blocks of 100 000 bytes, nearer to what the builder writes (the others hold 64).
  const Bytes large = FileData(150000, 3);
  File("large.bin", large, 0, true, 100000);
  Folder("数据\\日志", kFlagHidden);
  auto wizard = LoadSelfContained();
  wizard->RunInstall();

  EXPECT_TRUE(wizard->InstallCompleted());
  EXPECT_TRUE(prompt_.Shown.empty());
  EXPECT_EQ(FileText(Target("app.exe")), TextOf(big));
  EXPECT_EQ(FileText(Target("bin\\只读.dll")), TextOf(small));
  EXPECT_EQ(FileText(Target("隐藏.dat")), TextOf(small));
  EXPECT_EQ(FileText(Target("empty.txt")), "");
  EXPECT_EQ(FileText(Target("large.bin")), TextOf(large));
  EXPECT_EQ(Attributes(Target("app.exe")) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
  EXPECT_EQ(Attributes(Target("bin\\只读.dll")) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Attributes(Target("隐藏.dat")) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            DWORD(FILE_ATTRIBUTE_HIDDEN));
  const DWORD folder = Attributes(Target("数据\\日志"));
  ASSERT_NE(folder, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(folder & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(folder & FILE_ATTRIBUTE_HIDDEN);

  // A read-only or hidden file gets its recorded time like any other.
  for (const char* name : {"app.exe", "bin\\只读.dll", "隐藏.dat"}) {
    const SYSTEMTIME written = LocalWriteTime(Target(name));
    EXPECT_EQ(written.wYear, 2020) << name;
    EXPECT_EQ(written.wMonth, 3) << name;
    EXPECT_EQ(written.wDay, 15) << name;
    EXPECT_EQ(written.wHour, 12) << name;
    EXPECT_EQ(written.wMinute, 0) << name;
    EXPECT_EQ(written.wSecond, 0) << name;
  }

  std::vector<std::string> recorded;
  for (const TUNS_FILE_DATA& entry : wizard->UnsLib().FileEntries())
    if (entry.Kind == 0) recorded.push_back(entry.Path);
  for (const char* name : {"app.exe", "bin\\只读.dll", "隐藏.dat", "empty.txt"})
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), Target(name)), recorded.end()) << name;
  EXPECT_EQ(PendingFilesIn(InstallFolder()), 0);
  EXPECT_EQ(PendingFilesIn(Target("bin")), 0);
  SetFileAttributesW(GbkToWide(Target("bin\\只读.dll")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(InstallRun, EveryMode,
                         ::testing::Values(CompressMode::Stored, CompressMode::Zlib, CompressMode::Unpack));

// Files of several blocks large enough for the decoding workers, in modes 1
// and 2, with two workers whatever the machine has: every byte as written
// inline, the progress after each block in file order with the running
// count, and every block taken from the workers. Catches blocks reordered or
// dropped between files, progress reported out of order or twice, and a
// run that quietly decodes everything inline.
class DecodedAhead : public InstallRunTest, public ::testing::WithParamInterface<CompressMode> {};

TEST_P(DecodedAhead, EveryFileHasItsBytesAndProgressComesInOrder) {
  content_.Mode = GetParam();
  constexpr std::size_t kBlock = 40000;
  std::vector<Bytes> data;
  std::vector<std::string> names;
  std::size_t blocks = 0;
  for (unsigned i = 0; i < 7; ++i) {
    data.push_back(FileData(kBlock * (i % 4) + 1000 * i + 5, i));
    names.push_back("f" + std::to_string(i) + ".bin");
    File(names.back(), data.back(), kFlagOverwrite, true, kBlock);
    blocks += (data.back().size() + kBlock - 1) / kBlock;
  }
  auto wizard = LoadSelfContained();
  wizard->SetDecodeWorkers(2);
  struct Report {
    std::string name;
    std::int64_t done;
  };
  std::vector<Report> reports;
  wizard->SetInstallProgressHandler([&](const std::string& name, std::int64_t done, std::int64_t) {
    reports.push_back({name, done});
  });
  wizard->RunInstall();

  EXPECT_TRUE(wizard->InstallCompleted());
  EXPECT_EQ(wizard->BlocksDecodedAhead(), blocks);
  std::int64_t done = 1;
  std::size_t next = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(FileText(Target(names[i])), TextOf(data[i])) << names[i];
    for (std::size_t at = 0; at < data[i].size(); at += kBlock, ++next) {
      ASSERT_LT(next, reports.size());
      done += static_cast<std::int64_t>(std::min(kBlock, data[i].size() - at));
      EXPECT_EQ(reports[next].name, Target(names[i]));
      EXPECT_EQ(reports[next].done, done) << names[i] << " at " << at;
    }
  }
  EXPECT_EQ(next, reports.size());
}

// A damaged block in the middle of a file in the middle of the run: the
// same error as decoding it in place (the run repeated without workers), the
// progress up to the block before it and no further, the file not left and
// nothing after it written or recorded. Catches an error raised when the
// worker meets it (early, off the window thread) or not at all.
TEST_P(DecodedAhead, ADamagedBlockInTheMiddleEndsTheRunAsWithoutWorkers) {
  content_.Mode = GetParam();
  constexpr std::size_t kBlock = 40000;
  File("before.bin", FileData(3 * kBlock, 1), kFlagOverwrite, true, kBlock);
  File("damaged.bin", FileData(5 * kBlock, 2), kFlagOverwrite, true, kBlock);
  File("after.bin", FileData(3 * kBlock, 3), kFlagOverwrite, true, kBlock);
  File("last.bin", FileData(kBlock, 4), kFlagOverwrite, true, kBlock);
  // The third block of the second file: its data scrambled past the headers.
  Bytes& block = content_.Files[1].Blocks[2];
  for (std::size_t i = content_.Mode == CompressMode::Zlib ? 2 : 14; i < block.size(); i += 3) block[i] ^= 0x5A;

  std::string errors[2];
  for (int workers : {0, 2}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    DeleteFolderTree(InstallFolder());
    auto wizard = LoadSelfContained();
    wizard->SetDecodeWorkers(workers);
    std::vector<std::int64_t> reported;
    wizard->SetInstallProgressHandler([&](const std::string&, std::int64_t done, std::int64_t) {
      reported.push_back(done);
    });
    try {
      wizard->RunInstall();
      ADD_FAILURE() << "the damaged block went through";
    } catch (const std::exception& e) {
      errors[workers ? 1 : 0] = e.what();
    }
    EXPECT_FALSE(wizard->InstallCompleted());
    // Three blocks of the first file, two of the second.
    ASSERT_EQ(reported.size(), 5u);
    EXPECT_EQ(reported.back(), std::int64_t(1 + 5 * kBlock));
    // The file written before the error is undone with the run.
    EXPECT_FALSE(PathExists(Target("before.bin")));
    for (const char* name : {"damaged.bin", "after.bin", "last.bin"}) EXPECT_FALSE(PathExists(Target(name))) << name;
    EXPECT_EQ(PendingFilesIn(InstallFolder()), 0);
    std::vector<std::string> recorded;
    for (const TUNS_FILE_DATA& entry : wizard->UnsLib().FileEntries())
      if (entry.Kind == 0) recorded.push_back(entry.Path);
    EXPECT_EQ(recorded, std::vector<std::string>{Target("before.bin")});
    if (workers) EXPECT_GT(wizard->BlocksDecodedAhead(), 0u);
  }
  EXPECT_FALSE(errors[0].empty());
  EXPECT_EQ(errors[1], errors[0]);
}

INSTANTIATE_TEST_SUITE_P(InstallRun, DecodedAhead, ::testing::Values(CompressMode::Zlib, CompressMode::Unpack));

TEST_F(InstallRunTest, AFileTimeOddSecondIsRoundedDownToAnEvenOne) {
  File("odd.txt", FileData(3, 1)).FileTime = k2020March15Noon + 1.0 / 86400.0;  // 12:00:01
  auto wizard = LoadSelfContained();
  wizard->RunInstall();
  const SYSTEMTIME written = LocalWriteTime(Target("odd.txt"));
  EXPECT_EQ(written.wHour, 12);
  EXPECT_EQ(written.wSecond, 0);
}

// The stamps as set where the system has no call for a handle's attributes
// (Windows XP): the attributes first, then the time, which a read-only file
// must take too. (Windows refuses to open a read-only file for writing, so
// the time goes through the right to write attributes; Wine running as root
// would accept either.)
TEST_F(InstallRunTest, SetFileWriteTimeAfterTheReadOnlyAttribute) {
  ASSERT_TRUE(CreateFolderChain(InstallFolder()));
  const std::string path = Target("只读.txt");
  ASSERT_TRUE(TryWriteFileBytes(path, "x"));
  SetItemAttributes(path, kFlagReadOnly, false);
  SetFileWriteTime(path, k2020March15Noon);
  EXPECT_EQ(LocalWriteTime(path).wYear, 2020);
  EXPECT_TRUE(Attributes(path) & FILE_ATTRIBUTE_READONLY);
  SetItemAttributes(path, 0, true);
}

TEST_F(InstallRunTest, AnExistingFileIsKeptWithoutTheOverwriteFlagAndReplacedWithIt) {
  File("keep.txt", FileData(10, 1));
  File("replace.txt", FileData(10, 2), kFlagOverwrite);
  ASSERT_TRUE(CreateFolderChain(InstallFolder()));
  ASSERT_TRUE(TryWriteFileBytes(Target("keep.txt"), "user's own"));
  ASSERT_TRUE(TryWriteFileBytes(Target("replace.txt"), "old copy"));
  SetFileAttributesW(GbkToWide(Target("replace.txt")).c_str(), FILE_ATTRIBUTE_READONLY);
  auto wizard = LoadSelfContained();
  int progressCalls = 0;
  wizard->SetInstallProgressHandler([&](const std::string& name, std::int64_t, std::int64_t) {
    EXPECT_EQ(name, Target("replace.txt"));
    ++progressCalls;
  });
  wizard->RunInstall();

  EXPECT_EQ(FileText(Target("keep.txt")), "user's own");
  EXPECT_EQ(FileText(Target("replace.txt")), TextOf(FileData(10, 2)));
  // The final pass stamps every file item, the kept one too.
  EXPECT_EQ(LocalWriteTime(Target("keep.txt")).wYear, 2020);
  EXPECT_EQ(LocalWriteTime(Target("replace.txt")).wYear, 2020);
  EXPECT_EQ(progressCalls, 1);
  EXPECT_EQ(wizard->BytesDone, 11);  // starts at 1; only the replaced file counts
  EXPECT_EQ(wizard->BytesTotal, 10);
  for (const TUNS_FILE_DATA& entry : wizard->UnsLib().FileEntries()) EXPECT_NE(entry.Path, Target("keep.txt"));
}

// The prefix decides the version: 6.1 by default, 5.1 in the winxp prefix
// (ANZ_EXPECTED_WINDOWS names the one the test was started for).
TEST_F(InstallRunTest, OsFilterInstallsOnlyForTheRunningWindows) {
  File("xp.txt", FileData(4, 1)).OsFilter = "5.1";
  File("win7.txt", FileData(4, 2)).OsFilter = "5.0,6.0,6.1";
  File("any.txt", FileData(4, 3));
  auto wizard = LoadSelfContained();
  const std::string running = OsVersionText(wizard->OsVersion().dwMajorVersion, wizard->OsVersion().dwMinorVersion);
  if (const char* expected = std::getenv("ANZ_EXPECTED_WINDOWS")) EXPECT_EQ(running, expected);
  ASSERT_TRUE(running == "5.1" || running == "6.1") << running;
  wizard->RunInstall();
  EXPECT_EQ(FileExists(Target("xp.txt")), running == "5.1");
  EXPECT_EQ(FileExists(Target("win7.txt")), running == "6.1");
  EXPECT_TRUE(FileExists(Target("any.txt")));
}

TEST_F(InstallRunTest, ComponentsRunBeforeAndAfterCopyingUnlessTheirCheckValueExists) {
  const std::string checkKey = "Software\\AnzInstallRunTest";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, GbkToWide(checkKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"Present", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"1"), 4);
  RegCloseKey(key);

  File("app.exe", FileData(4, 1));
  Component("C:\\组件\\before.exe", 0);
  Component("C:\\组件\\installed.exe", 0, "HKEY_CURRENT_USER\\" + checkKey, "Present");
  Component("C:\\组件\\absent-value.exe", 0, "HKEY_CURRENT_USER\\" + checkKey, "Missing");
  Component("C:\\组件\\absent-key.exe", 0, "HKEY_CURRENT_USER\\Software\\AnzNoSuchKey", "Present");
  Component("C:\\组件\\Runtime Pack.MSI", 1);
  Component("C:\\组件\\never.exe", 2);
  launcher_.State = [&] { return FileExists(Target("app.exe")) ? std::string("after") : std::string("before"); };
  auto wizard = LoadSelfContained();
  wizard->RunInstall();
  RegDeleteKeyW(HKEY_CURRENT_USER, GbkToWide(checkKey).c_str());

  EXPECT_EQ(launcher_.Calls, (std::vector<std::string>{
                                 "wait C:\\组件\\before.exe  before",
                                 "wait C:\\组件\\absent-value.exe  before",
                                 "wait C:\\组件\\absent-key.exe  before",
                                 "wait " + kSystem32 + "msiexec.exe /i \"C:\\组件\\Runtime Pack.MSI\" after",
                             }));
}

TEST_F(InstallRunTest, PerFileFlagsTakeEffectAfterCopying) {
  File("服务 程序.exe", FileData(4, 1), kFlagInstallService);
  File("server.dll", FileData(4, 2), kFlagRegisterServer | kFlagOverwrite);
  File("readme.exe", FileData(4, 3), kFlagOpenAfterCopy);
  File("autorun.exe", FileData(4, 4), kFlagRunKey);
  const std::string script =
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\AnzInstallRunScript]\r\n\"Imported\"=\"yes\"\r\n\r\n";
  File("settings.reg", BytesOf(script), kFlagRegistryScript | kFlagReadOnly);
  // The COM server exists already: it is unregistered in both passes before
  // copying, and registered once afterwards.
  ASSERT_TRUE(CreateFolderChain(InstallFolder()));
  ASSERT_TRUE(TryWriteFileBytes(Target("server.dll"), "old"));
  auto wizard = LoadSelfContained();
  wizard->RunInstall();
  ASSERT_TRUE(wizard->InstallCompleted());

  const std::string server = "\"" + Target("server.dll") + "\"";
  const std::string service = Target("服务 程序.exe");
  EXPECT_EQ(launcher_.Calls, (std::vector<std::string>{
                                 "start " + kSystem32 + "regsvr32.exe /s/u " + server,
                                 "start " + kSystem32 + "regsvr32.exe /s/u " + server,
                                 "start " + service + " -Install",
                                 "start " + kSystem32 + "regsvr32.exe /s " + server,
                                 "open " + Target("readme.exe"),
                             }));

  std::string runValue;
  ASSERT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, kRunKey, "autorun.exe", runValue));
  EXPECT_EQ(runValue, "\"" + Target("autorun.exe") + "\"");
  // Recorded, or the program would go on starting after uninstallation.
  bool recorded = false;
  for (const TUNS_REG_DATA& entry : wizard->UnsLib().RegistryEntries())
    recorded |= entry.KeyPath == "Run\\HKEY_LOCAL_MACHINE\\" + std::string(kRunKey) && entry.ValueName == "autorun.exe";
  EXPECT_TRUE(recorded) << "the Run-key value is not recorded for uninstallation";
  HKEY run = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, GbkToWide(kRunKey).c_str(), 0, KEY_ALL_ACCESS, &run) == ERROR_SUCCESS) {
    RegDeleteValueW(run, L"autorun.exe");
    RegCloseKey(run);
  }

  EXPECT_FALSE(FileExists(Target("settings.reg")));
  std::string imported;
  EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, "Software\\AnzInstallRunScript", "Imported", imported));
  EXPECT_EQ(imported, "yes");
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\AnzInstallRunScript");
}

TEST_F(InstallRunTest, AnExistingServiceIsUninstalledBeforeCopying) {
  File("svc.exe", FileData(4, 1), kFlagInstallService);
  ASSERT_TRUE(CreateFolderChain(InstallFolder()));
  ASSERT_TRUE(TryWriteFileBytes(Target("svc.exe"), "old"));
  auto wizard = LoadSelfContained();
  wizard->RunInstall();
  const std::string service = Target("svc.exe");
  EXPECT_EQ(launcher_.Calls, (std::vector<std::string>{"start " + service + " -unInstall",
                                                        "start " + service + " -Install"}));
  EXPECT_EQ(FileText(Target("svc.exe")), "old");  // no overwrite flag
}

// The skipped file is still the product's: it is recorded with its flags,
// so that the uninstaller removes it as it removes the Run value written for
// it. Catches the skipped file left out of the uninstall data.
TEST_F(InstallRunTest, AFileHeldOpenIsSkippedWithOneMessageCountedRecordedAndTheNextInstalled) {
  File("busy.dll", FileData(300, 1), kFlagOverwrite);
  File("next.dll", FileData(20, 2), kFlagOverwrite);
  ASSERT_TRUE(CreateFolderChain(InstallFolder()));
  ASSERT_TRUE(TryWriteFileBytes(Target("busy.dll"), "in use by another program"));
  HANDLE held = CreateFileW(GbkToWide(Target("busy.dll")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto wizard = LoadSelfContained();
  wizard->RunInstall();
  CloseHandle(held);

  ASSERT_EQ(prompt_.Shown.size(), 1u);
  EXPECT_EQ(prompt_.Shown[0].Kind, PromptKind::Info);
  EXPECT_EQ(prompt_.Shown[0].Text, "\"" + Target("busy.dll") + "\"" + kFileBusyMessage);
  EXPECT_EQ(FileText(Target("busy.dll")), "in use by another program");
  EXPECT_EQ(FileText(Target("next.dll")), TextOf(FileData(20, 2)));
  EXPECT_EQ(wizard->BytesDone, 1 + 300 + 20);
  const TUNS_FILE_DATA* recorded = nullptr;
  for (const TUNS_FILE_DATA& entry : wizard->UnsLib().FileEntries())
    if (entry.Path == Target("busy.dll")) recorded = &entry;
  ASSERT_NE(recorded, nullptr) << "the skipped file is not recorded for uninstallation";
  EXPECT_EQ(recorded->Flags, kFlagOverwrite);
  EXPECT_TRUE(wizard->InstallCompleted());
  EXPECT_EQ(PendingFilesIn(InstallFolder()), 0);
}

// A file that cannot be created for a reason other than another program
// holding it (here a plain file stands where its folder should be) is an
// error that names the cause, not a busy file skipped with the run ending
// well; the file written before it is undone. Catches the catch-all busy
// path that turned a blocked folder or a full disk into exit code 0.
TEST_F(InstallRunTest, ANewFileThatCannotBeCreatedEndsTheRunAndUndoesIt) {
  File("first.dll", FileData(30, 1), kFlagOverwrite);
  File("blocked\\new.dll", FileData(40, 3), kFlagOverwrite);
  File("next.dll", FileData(20, 2), kFlagOverwrite);
  ASSERT_TRUE(CreateFolderChain(InstallFolder()));
  ASSERT_TRUE(TryWriteFileBytes(Target("blocked"), "a file, not a folder"));
  auto wizard = LoadSelfContained();
  try {
    wizard->RunInstall();
    ADD_FAILURE() << "the run went on past a file it could not create";
  } catch (const Error& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("cannot create the file " + Target("blocked\\new.dll")), std::string::npos) << text;
    EXPECT_NE(text.find("folder cannot be made"), std::string::npos) << text;
  }
  EXPECT_TRUE(prompt_.Shown.empty()) << "told the user the file was in use";
  EXPECT_EQ(FileText(Target("blocked")), "a file, not a folder");
  EXPECT_FALSE(PathExists(Target("first.dll")));
  EXPECT_FALSE(PathExists(Target("next.dll")));
  EXPECT_FALSE(wizard->InstallCompleted());
  EXPECT_EQ(PendingFilesIn(InstallFolder()), 0);
  EXPECT_FALSE(PathExists(JournalOf(wizard->CompileInfo().ProductGuid())));
}

// Unattended, a file in use is written beside it and replaces it at the next
// start. Until then nothing may act on the old copy: it is neither
// registered nor opened nor stamped, and its registration is left to a
// RunOnce entry that runs regsvr32 by full path on the new one. Catches the
// final pass registering and starting the old program and stamping it.
TEST_F(InstallRunTest, AFileScheduledForTheRestartGetsNoActionOnItsOldCopy) {
  struct SchedulingPrompt : RecordingPrompt {
    bool ScheduleBusyFiles() const override { return true; }
  } scheduling;
  ScopedPrompt scoped{&scheduling};
  ScopedPendingRenames pending;
  const std::string runOnceName = "register srv.dll";
  File("srv.dll", FileData(50, 1), kFlagOverwrite | kFlagRegisterServer | kFlagOpenAfterCopy);
  File("plain.dll", FileData(20, 2), kFlagOverwrite | kFlagRegisterServer);
  ASSERT_TRUE(CreateFolderChain(InstallFolder()));
  const std::string server = Target("srv.dll");
  ASSERT_TRUE(TryWriteFileBytes(server, "the old server"));
  WIN32_FILE_ATTRIBUTE_DATA before{};
  ASSERT_TRUE(GetFileAttributesExW(GbkToWide(server).c_str(), GetFileExInfoStandard, &before));
  HANDLE held = CreateFileW(GbkToWide(server).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto wizard = LoadSelfContained();
  wizard->RunInstall();
  CloseHandle(held);

  EXPECT_TRUE(wizard->InstallCompleted());
  EXPECT_TRUE(wizard->RestartPending());
  EXPECT_EQ(FileText(server), "the old server");
  const std::string regsvr32 = kSystem32 + "regsvr32.exe";
  EXPECT_EQ(launcher_.Calls, (std::vector<std::string>{"start " + regsvr32 + " /s/u \"" + server + "\"",
                                                        "start " + regsvr32 + " /s/u \"" + server + "\"",
                                                        "start " + regsvr32 + " /s \"" + Target("plain.dll") + "\""}));
  const auto runOnce = QueryValue(HKEY_LOCAL_MACHINE, kRunOnceKey, runOnceName);
  ASSERT_TRUE(runOnce.has_value());
  EXPECT_EQ(runOnce->Text(), "\"" + regsvr32 + "\" /s \"" + server + "\"");
  EXPECT_FALSE(QueryValue(HKEY_LOCAL_MACHINE, kRunOnceKey, "register plain.dll").has_value());
  WIN32_FILE_ATTRIBUTE_DATA after{};
  ASSERT_TRUE(GetFileAttributesExW(GbkToWide(server).c_str(), GetFileExInfoStandard, &after));
  EXPECT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0) << "the old copy was stamped";
  EXPECT_EQ(PendingFilesIn(InstallFolder()), 1);  // the new copy, waiting for the restart
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, GbkToWide(kRunOnceKey).c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, GbkToWide(runOnceName).c_str());
    RegCloseKey(key);
  }
}

TEST_F(InstallRunTest, IsFileLockedNeverChangesAnExistingFile) {
  ASSERT_TRUE(TryWriteFileBytes(dir_.Path() + "\\free.txt", "content"));
  EXPECT_FALSE(TInstallWizard::IsFileLocked(dir_.Path() + "\\free.txt"));
  EXPECT_EQ(FileText(dir_.Path() + "\\free.txt"), "content");
  EXPECT_FALSE(TInstallWizard::IsFileLocked(dir_.Path() + "\\absent.txt"));
  EXPECT_FALSE(FileExists(dir_.Path() + "\\absent.txt"));
  EXPECT_TRUE(TInstallWizard::IsFileLocked(dir_.Path() + "\\no folder\\x.txt"));
  EXPECT_TRUE(TInstallWizard::IsFileLocked(dir_.Path()));
}

class MediaInstallTest : public InstallRunTest {
 protected:
  // Two files of 600 bytes in 64-byte blocks over volumes of 500 bytes: the
  // first spans volumes 1 and 2.
  std::unique_ptr<TInstallWizard> LoadMedia() {
    Paths().MediaFolder = dir_.Path() + "\\光盘\\";
    EXPECT_TRUE(CreateFolderChain(Paths().MediaFolder + "Data"));
    Bytes setupDat = WriteMedia(Content(), 500, [&](std::uint32_t n, const Bytes& bytes) {
      EXPECT_TRUE(TryWriteFileBytes(Paths().MediaFolder + VolumeFileName(n), TextOf(bytes)));
    });
    EXPECT_TRUE(TryWriteFileBytes(Paths().ExeFolder + "_Setup.dat", TextOf(setupDat)));
    return Load();
  }
};

TEST_F(MediaInstallTest, AFileSpanningVolumesIsTheConcatenationOfItsChunks) {
  File("first.bin", FileData(600, 1));
  File("second.bin", FileData(600, 2));
  auto wizard = LoadMedia();
  ASSERT_GT(wizard->Chunks().size(), 2u);
  wizard->RunInstall();
  EXPECT_EQ(FileText(Target("first.bin")), TextOf(FileData(600, 1)));
  EXPECT_EQ(FileText(Target("second.bin")), TextOf(FileData(600, 2)));
  EXPECT_TRUE(prompt_.Shown.empty());
}

TEST_F(MediaInstallTest, AMissingVolumeIsPromptedForThreeTimesThenTheQuitIsRequested) {
  File("first.bin", FileData(600, 1));
  auto wizard = LoadMedia();
  ASSERT_TRUE(FileExists(Paths().MediaFolder + VolumeFileName(2)));
  ASSERT_TRUE(DeleteFileIfExists(Paths().MediaFolder + VolumeFileName(2)));
  wizard->RunInstall();

  ASSERT_EQ(prompt_.Shown.size(), 3u);
  for (const auto& shown : prompt_.Shown) EXPECT_EQ(shown.Text, kInsertDiscMessage);
  EXPECT_TRUE(QuitRequested());
  // The half-written file never takes the target's place.
  EXPECT_FALSE(FileExists(Target("first.bin")));
  EXPECT_EQ(PendingFilesIn(InstallFolder()), 0);
  EXPECT_TRUE(wizard->InstallCompleted());  // the run itself goes on
}

// The run is undone: the file written before the error is gone, the one it
// replaced is back, nothing after it ran, and no journal or backup stays.
TEST_F(InstallRunTest, AnErrorMidRunUndoesTheRunAndLeavesNoUninstallerNoHalfFile) {
  Setting("Compile", "卸载程序", "启用");
  Setting("Compile", "卸载程序名称", "卸载.exe");
  Setting("Compile", "卸载程序存放位置", "操作系统\\默认安装文件夹");
  File("good.txt", FileData(100, 1));
  File("damaged.txt", FileData(100, 2), kFlagOverwrite);
  File("after.txt", FileData(100, 3));
  Component("C:\\组件\\after.exe", 1);
  content_.Mode = CompressMode::Zlib;
  ASSERT_TRUE(CreateFolderChain(InstallFolder()));
  ASSERT_TRUE(TryWriteFileBytes(Target("damaged.txt"), "the good old copy"));
  // The second file's blocks no longer inflate.
  for (Bytes& block : content_.Files[1].Blocks)
    for (std::size_t i = 2; i < block.size(); ++i) block[i] ^= 0x5A;
  auto wizard = LoadSelfContained();
  EXPECT_ANY_THROW(wizard->RunInstall());

  EXPECT_FALSE(wizard->InstallCompleted());
  EXPECT_FALSE(PathExists(Target("good.txt")));
  EXPECT_EQ(FileText(Target("damaged.txt")), "the good old copy");
  EXPECT_FALSE(FileExists(Target("after.txt")));
  EXPECT_FALSE(FileExists(Target("卸载.exe")));
  EXPECT_EQ(PendingFilesIn(InstallFolder()), 0);
  EXPECT_TRUE(launcher_.Calls.empty());
  EXPECT_FALSE(PathExists(JournalOf(wizard->CompileInfo().ProductGuid())));
}

// The backup of a replaced file lies, while the run goes on, in the
// administrators' folder on the file's own volume (every run is elevated
// under Wine), not beside the file in a folder users may change, where a
// link swapped in would have the commit delete, or the rollback move,
// another file. The run's end removes the backup and the folder with it.
TEST_F(InstallRunTest, AnElevatedRunKeepsItsBackupsInTheAdministratorsFolderOfTheVolume) {
  File("replaced.txt", FileData(100, 1), kFlagOverwrite);
  Component("C:\\组件\\after.exe", 1);
  ASSERT_TRUE(CreateFolderChain(InstallFolder()));
  ASSERT_TRUE(TryWriteFileBytes(Target("replaced.txt"), "the old copy"));
  std::string problem;
  const std::string backups = SystemPathToGbk(AdminFolderOnVolumeOf(GbkToWide(InstallFolder()), problem));
  ASSERT_FALSE(backups.empty()) << problem;
  EXPECT_EQ(FileNameOf(backups.substr(0, backups.size() - 1)), kBackupFolderName);
  ReleaseVolumeAdminFolders();
  launcher_.State = [&] {
    return "beside " + std::to_string(PendingFilesIn(InstallFolder())) + ", kept " +
           std::to_string(PendingFilesIn(backups)) + " " + FolderDistrust(backups);
  };
  auto wizard = LoadSelfContained();
  wizard->RunInstall();

  ASSERT_TRUE(wizard->InstallCompleted());
  ASSERT_EQ(launcher_.Calls.size(), 1u);
  EXPECT_NE(launcher_.Calls[0].find("beside 0, kept 1 "), std::string::npos) << launcher_.Calls[0];
  EXPECT_EQ(launcher_.Calls[0].back(), ' ') << "the backups' folder is not safe: " << launcher_.Calls[0];
  EXPECT_EQ(FileText(Target("replaced.txt")), TextOf(FileData(100, 1)));
  EXPECT_FALSE(FolderExists(backups)) << "the emptied backups' folder stayed";
}

// The last step fails (a file stands where the uninstaller's folder must
// be): the final pass is undone too. A file the run kept (no overwrite
// flag) but stamped gets back its own attributes and time; the new file
// goes. Catches an undo that forgets what the final pass did to files it
// did not write.
TEST_F(InstallRunTest, ALateErrorPutsBackTheStampsTheFinalPassGaveAKeptFile) {
  Setting("Compile", "卸载程序", "启用");
  Setting("Compile", "卸载程序名称", "卸载");
  Setting("Compile", "卸载程序存放位置", "操作系统\\默认安装文件夹\\blocked");
  File("kept.txt", FileData(10, 1), kFlagReadOnly);
  File("new.txt", FileData(10, 2), kFlagOverwrite);
  ASSERT_TRUE(CreateFolderChain(InstallFolder()));
  ASSERT_TRUE(TryWriteFileBytes(Target("kept.txt"), "the user's own"));
  ASSERT_TRUE(TryWriteFileBytes(Target("blocked"), "in the way"));
  WIN32_FILE_ATTRIBUTE_DATA before{};
  ASSERT_TRUE(GetFileAttributesExW(GbkToWide(Target("kept.txt")).c_str(), GetFileExInfoStandard, &before));
  auto wizard = LoadSelfContained();
  EXPECT_ANY_THROW(wizard->RunInstall());

  EXPECT_FALSE(wizard->InstallCompleted());
  EXPECT_EQ(FileText(Target("kept.txt")), "the user's own");
  WIN32_FILE_ATTRIBUTE_DATA after{};
  ASSERT_TRUE(GetFileAttributesExW(GbkToWide(Target("kept.txt")).c_str(), GetFileExInfoStandard, &after));
  EXPECT_EQ(after.dwFileAttributes & FILE_ATTRIBUTE_READONLY, 0u) << "the read-only stamp stayed";
  EXPECT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0) << "the time stamp stayed";
  EXPECT_FALSE(PathExists(Target("new.txt")));
  EXPECT_EQ(FileText(Target("blocked")), "in the way");
  EXPECT_EQ(PendingFilesIn(InstallFolder()), 0);
  EXPECT_FALSE(PathExists(JournalOf(wizard->CompileInfo().ProductGuid())));
}

// A chunk table that lost a file's entry must stop the run as a damaged
// package before anything takes that file's name, not install it empty.
// Catches a lookup that treats a missing entry like the empty file's.
// Also while the files around it decode ahead.
TEST_F(InstallRunTest, AFileOfSomeBytesWithoutAChunkEntryIsADamagedPackage) {
  content_.Mode = CompressMode::Unpack;
  File("first.txt", FileData(100, 1));
  File("lost.txt", FileData(100, 2), 0, false);
  File("empty.txt", Bytes{}, 0, false);
  File("after.bin", FileData(80000, 3), 0, true, 40000);
  auto wizard = LoadSelfContained();
  wizard->SetDecodeWorkers(2);
  try {
    wizard->RunInstall();
    ADD_FAILURE() << "the run went through a file without its chunk";
  } catch (const FormatError& error) {
    EXPECT_NE(std::string(error.what()).find("no entry for file 2"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(wizard->InstallCompleted());
  EXPECT_FALSE(PathExists(Target("first.txt")));  // undone with the run
  EXPECT_FALSE(PathExists(Target("lost.txt")));
  EXPECT_FALSE(PathExists(Target("after.bin")));
  EXPECT_EQ(PendingFilesIn(InstallFolder()), 0);
}

// The process ended while a file is half-written (as by the task manager):
// a large new file must not be left under its name, an existing one must
// keep its old bytes, and a small new file (not marked, to spare its two
// calls) must be gone once the next run undoes the killed one. Catches a
// large new file written straight under its name without the system's
// delete-on-close mark, a replacement written in place, and a small file the
// journal does not know. The folder has a fixed name, since the ended run is
// a second process that repeats this test's steps up to its end.
TEST_F(InstallRunTest, AProcessEndedMidFileLeavesNewFilesAbsentAndExistingOnesOld) {
  const std::string folder = TempFolderPath() + "anz-ended-mid-file";
  struct Case {
    const char* name;
    const char* old;  // nullptr: no file there before
    std::size_t size;
    bool absentAtOnce;  // before the next run's undo too
  } const cases[] = {
      {"new.bin", nullptr, (std::size_t(1) << 20) + 2000, true},  // from 1 MiB a new file is marked
      {"existing.bin", "the old bytes", 2000, true},
      {"small.bin", nullptr, 2000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_.FileItems().clear();
    content_.Files.clear();
    File(c.name, FileData(c.size, 4), kFlagOverwrite, true, c.size > 4096 ? 65536 : 64);
    DeleteFolderTree(folder);
    ASSERT_TRUE(CreateFolderChain(folder));
    if (c.old) ASSERT_TRUE(TryWriteFileBytes(folder + "\\" + c.name, c.old));
    auto wizard = LoadSelfContained();
    wizard->Parms().InstallFolder = folder;
    const std::string target = folder + "\\" + c.name;
    wizard->SetInstallProgressHandler([&](const std::string& name, std::int64_t done, std::int64_t) {
      if (name == target && done > 500) TerminateProcess(GetCurrentProcess(), 7);
    });
    EXPECT_EXIT(wizard->RunInstall(), ::testing::ExitedWithCode(7), "");
    if (c.old)
      EXPECT_EQ(FileText(target), c.old);
    else if (c.absentAtOnce)
      EXPECT_FALSE(PathExists(target));
    // The killed run's journal is found and undone by the next run of the
    // product: nothing of it stays.
    const std::string journal = JournalOf(wizard->CompileInfo().ProductGuid());
    EXPECT_TRUE(PathExists(journal));
    wizard->RecoverKilledRun();
    EXPECT_FALSE(PathExists(journal));
    EXPECT_EQ(PendingFilesIn(folder), 0);
    if (c.old)
      EXPECT_EQ(FileText(target), c.old);
    else
      EXPECT_FALSE(PathExists(target));
  }
  DeleteFolderTree(folder);
}

TEST(ResolveTargets, PointsShortcutsAndEndActionsAtTheTargets) {
  TempFolder dir;
  TInstallWizard wizard;
  wizard.Parms().InstallFolder = dir.Path() + "\\产品";
  TCompileInfo& config = wizard.CompileInfo();
  config.FileItems().push_back({1, "D:\\src\\App.exe", "操作系统\\默认安装文件夹\\bin", "", 3, 0, kProductFile, 0});
  config.FileItems().push_back({0, "", "操作系统\\默认安装文件夹\\data", "", -1, 0, kProductFolder, 0});
  config.FileItems().push_back({2, "C:\\temp\\x.bmp", "C:\\temp\\x.bmp", "", 3, 0, kSupportFile, 0});
  TCOMPILE_SHOTCUT_DATA exact, otherCase, empty;
  exact.Target = "D:\\src\\App.exe";
  exact.IconFile = "D:\\src\\App.exe";
  otherCase.Target = "d:\\src\\app.exe";
  config.ShortcutItems() = {exact, otherCase, empty};
  config.SectionItems().push_back({"安装结束", kGeneralSetting, "启动应用程序", "运行,d:\\SRC\\app.exe"});
  config.SectionItems().push_back({"安装结束", kGeneralSetting, "启动Readme文件", "说明,D:\\src\\readme.txt"});
  wizard.ResolveTargets();

  const std::string app = dir.Path() + "\\产品\\bin\\App.exe";
  EXPECT_EQ(config.FileItems()[0].Path, app);
  EXPECT_EQ(config.FileItems()[1].Path, dir.Path() + "\\产品\\data\\");
  EXPECT_EQ(config.FileItems()[2].Path, "C:\\temp\\x.bmp");
  EXPECT_EQ(config.ShortcutItems()[0].Target, app);
  EXPECT_EQ(config.ShortcutItems()[0].IconFile, app);
  EXPECT_EQ(config.ShortcutItems()[1].Target, "d:\\src\\app.exe");
  EXPECT_EQ(config.ShortcutItems()[2].Target, dir.Path() + "\\产品\\data\\");
  EXPECT_EQ(TCompileInfo::SecondItemOf(config.GetValue("安装结束", "启动应用程序")), app);
  EXPECT_EQ(config.GetValue("安装结束", "启动Readme文件"), "说明,D:\\src\\readme.txt");
}

}  // namespace
}  // namespace anz
