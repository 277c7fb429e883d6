// The package reader in Setup.exe, on packages built here by the container
// writer: the source order, the header block, the helper library files, the
// support files and their settings, volumes, progress and damaged input.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "base/AdminFolder.h"
#include "base/File.h"
#include "package/CustomInstallWizard.h"
#include "package/PackageStreams.h"
#include "package/TempFileList.h"
#include "package/format/BlockCodec.h"
#include "package/format/ContainerWriter.h"
#include "package/format/MediaDigests.h"
#include "package/format/VolumeName.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "text/Encoding.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"
#include "win/TestSupport.h"

namespace anz {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string TextOf(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The helper libraries built beside this test program.
Bytes BuiltLibrary(const char* name) {
  return BytesOf(FileContent(JoinPath(FolderOf(ModulePath()), name)));
}

Bytes FileData(std::size_t size, unsigned seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i * 31 + seed * 7) % 251 % (seed + 20));
  return b;
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A configuration and its files, made into a package by the writer.
class PackageBuilder {
 public:
  explicit PackageBuilder(CompressMode mode, std::size_t blockSize = 64) : blockSize_(blockSize) {
    content_.Mode = mode;
    content_.UnpackLibrary = BuiltLibrary("unpack.dll");
    content_.CodecLibrary = BuiltLibrary("codec.dll");
    content_.MusicLibrary = BuiltLibrary("music.dll");
    content_.Uninstaller = BytesOf("MZ uninstaller image");
  }

  void Setting(const std::string& section, const std::string& key, const std::string& value) {
    config.SectionItems().push_back({section, kGeneralSetting, key, value});
  }
  // A file item; `withChunks` false leaves it without any chunk entry.
  void File(std::int32_t index, std::uint8_t kind, const std::string& path, const Bytes& data,
            bool withChunks = true) {
    config.FileItems().push_back({index, path, "", "", std::int64_t(data.size()), 0.0, kind, 0});
    if (withChunks)
      content_.Files.push_back(
          {std::uint32_t(index), EncodeFileBlocks(content_.Mode, data.data(), data.size(), blockSize_)});
  }
  void Component(const std::string& name, const std::string& filePath) {
    TCOMPILE_COMPONENT_DATA item;
    item.Name = name;
    item.FilePath = filePath;
    config.ComponentItems().push_back(item);
  }

  PackageContent& Content() {
    content_.Config = config.WriteStream();
    return content_;
  }

  TCompileInfo config;

 private:
  std::size_t blockSize_;
  PackageContent content_;
};

// Every file and folder below `folder` (GBK, ending in a backslash),
// relative to it, sorted.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(GbkToWide(folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = WideToGbk(found.cFileName);
    if (name == "." || name == "..") continue;
    names.push_back(name);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      for (const std::string& inner : Listing(folder + name + "\\")) names.push_back(name + "\\" + inner);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// A temporary folder of the process's own while it lives (TMP and TEMP point
// to it), so that a listing of it shows only what this test left there.
class PrivateTempFolder {
 public:
  PrivateTempFolder() : previousTmp_(Variable(L"TMP")), previousTemp_(Variable(L"TEMP")) {
    SetEnvironmentVariableW(L"TMP", GbkToWide(folder_.Path()).c_str());
    SetEnvironmentVariableW(L"TEMP", GbkToWide(folder_.Path()).c_str());
  }
  ~PrivateTempFolder() {
    SetEnvironmentVariableW(L"TMP", previousTmp_.c_str());
    SetEnvironmentVariableW(L"TEMP", previousTemp_.c_str());
  }
  std::string Path() const { return folder_.Path() + "\\"; }

 private:
  static std::wstring Variable(const wchar_t* name) {
    wchar_t buffer[1024] = {};
    DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
    return std::wstring(buffer, n < 1024 ? n : 0);
  }
  std::wstring previousTmp_, previousTemp_;
  TempFolder folder_;
};

class PackageReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProcessTempFiles().DeleteAll();
    Paths().ExePath = dir_.Path() + "\\setup.exe";
    Paths().ExeFolder = dir_.Path() + "\\";
    Paths().MediaFolder.clear();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    ProcessTempFiles().DeleteAll();
  }

  void WriteExe(PackageContent& content) { WriteExeBytes(WriteSelfContained(BytesOf("MZ stub program"), content)); }
  void WriteExeBytes(const Bytes& bytes) { ASSERT_TRUE(TryWriteFileBytes(Paths().ExePath, TextOf(bytes))); }

  void WriteMediaForm(PackageContent& content, std::uint64_t volumeSize) {
    Paths().MediaFolder = dir_.Path() + "\\光盘\\";
    ASSERT_TRUE(CreateFolderChain(Paths().MediaFolder + "Data"));
    Bytes setupDat = WriteMedia(content, volumeSize, [&](std::uint32_t n, const Bytes& bytes) {
      ASSERT_TRUE(TryWriteFileBytes(Paths().MediaFolder + VolumeFileName(n), TextOf(bytes)));
    });
    ASSERT_TRUE(TryWriteFileBytes(Paths().ExeFolder + "_Setup.dat", TextOf(setupDat)));
  }

  // A copy of this program carrying `container` as resource "MEDIA", of the
  // string type "RCDATA" or of the numeric RT_RCDATA, named `name`, in each
  // of `languages`; loaded as data and handed to the wizard as the module to
  // search.
  void UseResourceModule(TCustomInstallWizard& wizard, const Bytes& container, bool stringType,
                         const wchar_t* name = L"MEDIA",
                         const std::vector<WORD>& languages = {MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)}) {
    std::string copy = dir_.Path() + (stringType ? "\\string-type.exe" : "\\numeric-type.exe");
    if (module_) FreeLibrary(module_);  // it may hold the file about to be replaced
    module_ = nullptr;
    ASSERT_TRUE(CopyFileReplacing(ModulePath(), copy));
    HANDLE update = BeginUpdateResourceW(GbkToWide(copy).c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    LPCWSTR type = stringType ? L"RCDATA" : MAKEINTRESOURCEW(10);
    for (WORD language : languages)
      ASSERT_TRUE(UpdateResourceW(update, type, name, language, const_cast<std::uint8_t*>(container.data()),
                                  DWORD(container.size())));
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
    module_ = LoadLibraryExW(GbkToWide(copy).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
    wizard.SetResourceModule(module_);
  }

  static bool Listed(const std::string& path) {
    const auto& paths = ProcessTempFiles().Paths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  }

  TempFolder dir_;
  HMODULE module_ = nullptr;
};

PackageContent& Labelled(PackageBuilder& builder, const std::string& label) {
  builder.Setting("", "来源", label);
  return builder.Content();
}

// A stale or planted file in the shared temporary folder must never be taken
// for one of the run's own: each run makes a new folder there, and it goes
// with the run's files.
TEST_F(PackageReaderTest, TheRunFolderIsANewFolderOfItsOwnRemovedWithTheRun) {
  PrivateTempFolder temp;
  const std::string folder = ProcessTempFiles().RunFolder();
  EXPECT_EQ(ProcessTempFiles().RunFolder(), folder);  // one per run
  ASSERT_TRUE(EndsWithBackslash(folder));
  const std::string path = folder.substr(0, folder.size() - 1);
  std::string problem;
  const std::string parent = RunFilesFolder(problem);
  EXPECT_EQ(FolderOf(path) + "\\", parent) << problem;
  // Every run is elevated under Wine: the folder is the administrators' own,
  // not one in the user's temporary folder, whose children the user may rename.
  EXPECT_TRUE(KeepsRunFilesForAdministrators());
  EXPECT_NE(parent, temp.Path());
  EXPECT_TRUE(FileNameOf(path).starts_with("anz-"));
  EXPECT_EQ(FileNameOf(path).size(), 4u + 36u);
  EXPECT_TRUE(FolderExists(path));
  ProcessTempFiles().Add(folder + "music.dll");
  ASSERT_TRUE(TryWriteFileBytes(folder + "music.dll", "image"));
  ProcessTempFiles().DeleteAll();
  EXPECT_FALSE(FolderExists(path));
  const std::string next = ProcessTempFiles().RunFolder();
  EXPECT_NE(next, folder);
  ProcessTempFiles().DeleteAll();
  EXPECT_EQ(Listing(temp.Path()), std::vector<std::string>{});
  EXPECT_EQ(Listing(parent), std::vector<std::string>{});
}

// A program that carries its own package (appended, or as its "MEDIA"
// resource) loads it even with a "_Setup.dat" beside it: a planted one must
// not replace what the setup's signature covers. Only a bare program takes
// the media package. The resource comes before the appended package.
TEST_F(PackageReaderTest, OnlyABareProgramTakesTheMediaPackageBesideIt) {
  PackageBuilder exe(CompressMode::Zlib), numeric(CompressMode::Zlib), resource(CompressMode::Zlib),
      media(CompressMode::Zlib);
  enum class Module { Own, Numeric, String };
  const struct {
    const char* name;
    bool appended;  // the program file carries a package behind it
    Module module;
    bool mediaBeside;
    const char* loaded;
  } cases[] = {
      {"appended", true, Module::Own, false, "程序"},
      {"appended, media beside", true, Module::Own, true, "程序"},
      {"numeric RT_RCDATA does not count", true, Module::Numeric, false, "程序"},
      {"resource", true, Module::String, false, "资源"},
      {"resource, media beside", true, Module::String, true, "资源"},
      {"resource in a bare program, media beside", false, Module::String, true, "资源"},
      {"bare program, media beside", false, Module::Own, true, "介质"},
      {"bare program with a numeric resource, media beside", false, Module::Numeric, true, "介质"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileIfExists(Paths().ExeFolder + "_Setup.dat");
    Paths().MediaFolder.clear();
    if (c.appended) WriteExe(Labelled(exe, "程序"));
    else WriteExeBytes(BytesOf("MZ stub program without a package"));
    if (c.mediaBeside) WriteMediaForm(Labelled(media, "介质"), 1 << 20);
    TCustomInstallWizard wizard;
    if (c.module == Module::Numeric) UseResourceModule(wizard, WriteResourceContainer(Labelled(numeric, "数字类型")), false);
    if (c.module == Module::String) UseResourceModule(wizard, WriteResourceContainer(Labelled(resource, "资源")), true);
    EXPECT_EQ(wizard.HasMediaResource(), c.module == Module::String);
    EXPECT_EQ(wizard.HasMediaPackage(), std::string(c.loaded) == "介质");
    wizard.LoadPackage(nullptr, nullptr, nullptr);
    EXPECT_EQ(wizard.CompileInfo().GetValue("", "来源"), c.loaded);
  }
}

// Windows chooses among a resource's languages by the user's: with two, the
// package that installs would depend on the machine, and setup-inspect
// could not say which. A damaged package, refused before anything is read.
TEST_F(PackageReaderTest, AMediaResourceInTwoLanguagesIsADamagedPackage) {
  PackageBuilder resource(CompressMode::Zlib);
  const Bytes container = WriteResourceContainer(Labelled(resource, "资源"));
  {
    TCustomInstallWizard wizard;
    UseResourceModule(wizard, container, true, L"MEDIA",
                      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)});
    try {
      wizard.LoadPackage(nullptr, nullptr, nullptr);
      ADD_FAILURE() << "two languages were accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("the MEDIA resource is there in more than one language"), std::string::npos) << e.what();
    }
  }
  ProcessTempFiles().DeleteAll();
  {
    TCustomInstallWizard wizard;  // one language, not the neutral one: read as before
    UseResourceModule(wizard, container, true, L"MEDIA", {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)});
    wizard.LoadPackage(nullptr, nullptr, nullptr);
    EXPECT_EQ(wizard.CompileInfo().GetValue("", "来源"), "资源");
  }
}

class EveryMode : public PackageReaderTest, public ::testing::WithParamInterface<CompressMode> {};

TEST_P(EveryMode, HeaderBlockLibrariesAndProgress) {
  PackageBuilder builder(GetParam(), 100);
  const Bytes picture = FileData(450, 1), document = FileData(99, 2), component = FileData(300, 3);
  builder.File(0, kProductFile, "C:\\Build\\app.exe", FileData(700, 4));
  builder.File(1, kSupportFile, "C:\\Build\\pics\\welcome.bmp", picture);
  builder.File(2, kSupportFile, "C:\\Build\\docs\\readme.txt", document);
  builder.File(3, kComponentFile, "C:\\Build\\vcredist\\setup.exe", component);
  PackageContent& content = builder.Content();
  WriteExe(content);

  TCustomInstallWizard wizard;
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  std::string lastName;
  wizard.SetLoadProgressHandler([&](const std::string& name, std::int64_t done, std::int64_t total) {
    calls.emplace_back(done, total);
    lastName = name;
  });
  wizard.LoadPackage(nullptr, nullptr, nullptr);

  EXPECT_EQ(wizard.PackageMarker(), 6u);
  EXPECT_EQ(wizard.UninstallerImage(), content.Uninstaller);
  EXPECT_EQ(wizard.Chunks().size(), 4u);
  // The three libraries under their own names in the run's own new folder
  // (a GUID-named folder in the temporary folder), listed first, in the
  // order unpack, music, codec.
  const std::string libraries[] = {wizard.UnpackLibraryPath(), wizard.MusicLibraryPath(),
                                   wizard.CodecLibraryPath()};
  const Bytes* images[] = {&content.UnpackLibrary, &content.MusicLibrary, &content.CodecLibrary};
  const char* names[] = {"unpack.dll", "music.dll", "codec.dll"};
  ASSERT_GE(ProcessTempFiles().Paths().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ProcessTempFiles().Paths()[i], libraries[i]);
    EXPECT_EQ(FolderOf(libraries[i]) + "\\", ProcessTempFiles().RunFolder());
    EXPECT_EQ(FileNameOf(libraries[i]), names[i]);
    EXPECT_EQ(FileContent(libraries[i]), TextOf(*images[i]));
  }
  // Support files decoded; the product file is not extracted at load time.
  const std::string folder = wizard.SupportFolder();
  EXPECT_EQ(FileContent(folder + "\\welcome.bmp"), TextOf(picture));
  EXPECT_EQ(FileContent(folder + "\\readme.txt"), TextOf(document));
  EXPECT_EQ(FileContent(folder + "\\vcredist\\setup.exe"), TextOf(component));
  EXPECT_EQ(wizard.CompileInfo().FileItems()[0].Path, "C:\\Build\\app.exe");

  // Progress after every block: 5 + 1 + 3 blocks of at most 100 bytes.
  EXPECT_EQ(wizard.BytesTotal, 450 + 99 + 300);
  EXPECT_EQ(wizard.BytesDone, wizard.BytesTotal + 1);
  ASSERT_EQ(calls.size(), 9u);
  EXPECT_EQ(calls.front(), std::make_pair(std::int64_t(101), wizard.BytesTotal));
  EXPECT_EQ(calls.back(), std::make_pair(wizard.BytesTotal + 1, wizard.BytesTotal));
  EXPECT_EQ(lastName, folder + "\\vcredist\\setup.exe");
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryMode,
                         ::testing::Values(CompressMode::Stored, CompressMode::Zlib, CompressMode::Unpack));

TEST_F(PackageReaderTest, SupportFilesAndTheSettingsThatNameThem) {
  PackageBuilder builder(CompressMode::Zlib);
  builder.File(1, kSupportFile, "C:\\Build\\Pics\\Welcome.bmp", FileData(80, 1));
  builder.File(2, kComponentFile, "C:\\Build\\组件\\Setup.exe", FileData(90, 2));
  builder.File(3, kLanguageFile, "C:\\Build\\lang\\English.ini", FileData(10, 3));
  builder.File(4, kSupportFile, "C:\\A\\logo.bmp", FileData(50, 4));
  builder.File(5, kSupportFile, "C:\\B\\logo.bmp", FileData(60, 5));
  builder.File(6, kSupportFile, "C:\\Build\\empty.txt", {});                      // chunk of length 0
  builder.File(7, kSupportFile, "C:\\Build\\nochunk.txt", FileData(0, 1), false);  // no chunk at all
  builder.Setting("欢迎", "图片", "c:\\build\\pics\\WELCOME.BMP");
  builder.Setting("", "标志一", "C:\\A\\logo.bmp");
  builder.Setting("", "标志二", "C:\\B\\LOGO.bmp");
  builder.Setting("", "其他", "C:\\Build\\Pics\\Welcome.bmp.old");
  builder.Component("大小写不同", "c:\\build\\组件\\setup.exe");
  builder.Component("相同", "C:\\Build\\组件\\Setup.exe");
  WriteExe(builder.Content());

  TCustomInstallWizard wizard;
  wizard.LoadPackage(nullptr, nullptr, nullptr);
  const std::string folder = wizard.SupportFolder();
  EXPECT_EQ(folder, ProcessTempFiles().RunFolder() + "support");
  const TCompileInfo& info = wizard.CompileInfo();

  struct Expected { const char* source; std::string target; std::size_t size; };
  const Expected files[] = {
      {"C:\\Build\\Pics\\Welcome.bmp", folder + "\\Welcome.bmp", 80},
      {"C:\\Build\\组件\\Setup.exe", folder + "\\组件\\Setup.exe", 90},
      {"C:\\Build\\lang\\English.ini", folder + "\\English.ini", 10},
      {"C:\\A\\logo.bmp", folder + "\\logo.bmp", 60},
      {"C:\\B\\logo.bmp", folder + "\\logo.bmp", 60},  // the later one overwrote it
      {"C:\\Build\\empty.txt", folder + "\\empty.txt", 0},
      {"C:\\Build\\nochunk.txt", folder + "\\nochunk.txt", 0},
  };
  ASSERT_EQ(info.FileItems().size(), std::size(files));
  for (std::size_t i = 0; i < std::size(files); ++i) {
    const TCOMPILE_FILE_DATA& item = info.FileItems()[i];
    EXPECT_EQ(item.Folder, files[i].source);
    EXPECT_EQ(item.Path, files[i].target);
    EXPECT_TRUE(FileExists(files[i].target)) << files[i].target;
    EXPECT_EQ(FileContent(files[i].target).size(), files[i].size) << files[i].target;
    EXPECT_TRUE(Listed(files[i].target));
  }
  EXPECT_EQ(FileContent(folder + "\\logo.bmp"), TextOf(FileData(60, 5)));

  EXPECT_EQ(info.GetValue("欢迎", "图片"), folder + "\\Welcome.bmp");
  EXPECT_EQ(info.GetValue("", "标志一"), folder + "\\logo.bmp");
  EXPECT_EQ(info.GetValue("", "标志二"), folder + "\\logo.bmp");
  EXPECT_EQ(info.GetValue("", "其他"), "C:\\Build\\Pics\\Welcome.bmp.old");
  EXPECT_EQ(info.ComponentItems()[0].FilePath, "c:\\build\\组件\\setup.exe");
  EXPECT_EQ(info.ComponentItems()[1].FilePath, folder + "\\组件\\Setup.exe");
}

TEST_F(PackageReaderTest, AFileOnThreeVolumesIsTheirConcatenation) {
  PackageBuilder builder(CompressMode::Stored, 100);
  const Bytes data = FileData(300, 9);
  builder.File(1, kSupportFile, "C:\\Build\\big.bin", data);
  builder.File(2, kSupportFile, "C:\\Build\\small.bin", FileData(20, 3));
  // This program runs as the media copy a run made in its run folder.
  Paths().ExeFolder = ProcessTempFiles().RunFolder();
  Paths().ExePath = Paths().ExeFolder + "setup.exe";
  for (const char* name : {"setup.exe.bpt", "_Setup.dat"}) ProcessTempFiles().Add(Paths().ExeFolder + name);
  WriteMediaForm(builder.Content(), 110);  // one 104-byte framed block per volume
  ASSERT_TRUE(TryWriteFileBytes(Paths().ExePath + ".bpt", Paths().MediaFolder + "\r\n"));

  TCustomInstallWizard wizard;
  ASSERT_TRUE(wizard.ReadMediaFolder());
  wizard.LoadPackage(nullptr, nullptr, nullptr);
  std::vector<std::uint32_t> volumes;
  for (const ChunkEntry& e : wizard.Chunks())
    if (e.FileIndex == 1) volumes.push_back(e.Volume);
  EXPECT_EQ(volumes, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(FileContent(wizard.SupportFolder() + "\\big.bin"), TextOf(data));
  EXPECT_EQ(FileContent(wizard.SupportFolder() + "\\small.bin"), TextOf(FileData(20, 3)));
  EXPECT_EQ(wizard.BytesDone, wizard.BytesTotal + 1);
}

TEST_F(PackageReaderTest, NoChunksNoUninstallerAndArbitraryReservedBytes) {
  PackageBuilder builder(CompressMode::Zlib);
  builder.File(1, kSupportFile, "C:\\Build\\a.bmp", FileData(0, 1), false);
  builder.File(2, kLanguageFile, "C:\\Build\\b.ini", FileData(0, 1), false);
  PackageContent& content = builder.Content();
  content.Uninstaller.clear();
  Bytes exe = WriteSelfContained(BytesOf("MZ"), content);
  const std::size_t t = exe.size() - 96;
  for (std::size_t at : {4u, 24u, 36u, 48u, 60u, 72u, 84u}) PutU32(exe, t + at, 0xDEADBEEFu);
  for (std::size_t at : {9u, 10u, 11u}) exe[t + at] = 0x5A;
  WriteExeBytes(exe);

  TCustomInstallWizard wizard;
  wizard.LoadPackage(nullptr, nullptr, nullptr);
  EXPECT_EQ(wizard.Trailer().ChunkCount, 0);
  EXPECT_TRUE(wizard.Chunks().empty());
  EXPECT_TRUE(wizard.UninstallerImage().empty());
  EXPECT_EQ(wizard.CompileInfo().FileItems().size(), 2u);
  for (const char* name : {"\\a.bmp", "\\b.ini"}) {
    EXPECT_TRUE(FileExists(wizard.SupportFolder() + name));
    EXPECT_EQ(FileContent(wizard.SupportFolder() + name), "");
  }
  EXPECT_EQ(wizard.BytesDone, 1);
}

TEST_F(PackageReaderTest, ZeroMarkerReadsNothingElse) {
  Bytes exe = BytesOf("MZ stub");
  exe.resize(exe.size() + 96, 0xFF);
  PutU32(exe, exe.size() - 96, 0);  // marker zero; every offset is nonsense
  WriteExeBytes(exe);

  TCustomInstallWizard wizard;
  int shown = 0, closed = 0, language = 0;
  wizard.LoadPackage([&] { ++language; }, [&] { ++shown; }, [&] { ++closed; });
  EXPECT_EQ(wizard.PackageMarker(), 0u);
  EXPECT_TRUE(ProcessTempFiles().Paths().empty());
  EXPECT_TRUE(wizard.CompileInfo().SectionItems().empty());
  EXPECT_TRUE(wizard.Chunks().empty());
  EXPECT_EQ(shown + language, 0);
  EXPECT_EQ(closed, 1);
}

TEST_F(PackageReaderTest, LoadingWindowShownOnlyWhenConfiguredAndBeforeTheSupportFiles) {
  for (const char* flag : {"是", "否"}) {
    ProcessTempFiles().DeleteAll();
    PackageBuilder builder(CompressMode::Zlib);
    builder.Setting("", "显示加载进度", flag);
    builder.File(1, kSupportFile, "C:\\Build\\a.bmp", FileData(10, 1));
    WriteExe(builder.Content());
    TCustomInstallWizard wizard;
    std::vector<std::string> events;
    wizard.LoadPackage(nullptr,
                       [&] { events.push_back("shown after " + std::to_string(ProcessTempFiles().Paths().size())); },
                       [&] { events.push_back("closed"); });
    std::vector<std::string> expected = {"closed"};
    if (std::string(flag) == "是") expected.insert(expected.begin(), "shown after 3");  // the three libraries
    EXPECT_EQ(events, expected) << flag;
  }
}

TEST_F(PackageReaderTest, DamagedPackagesFailWithAClearTextAndLeaveNoFile) {
  PackageBuilder builder(CompressMode::Zlib);
  builder.File(1, kSupportFile, "C:\\Build\\a.bmp", FileData(500, 1));
  builder.File(2, kComponentFile, "C:\\Build\\pics\\x.exe", FileData(50, 2));
  const Bytes good = WriteSelfContained(BytesOf("MZ"), builder.Content());
  TCustomInstallWizard probe;
  WriteExeBytes(good);
  probe.LoadPackage(nullptr, nullptr, nullptr);
  const ChunkEntry first = probe.Chunks()[0];
  const PackageTrailer trailer = probe.Trailer();
  ProcessTempFiles().DeleteAll();

  struct Case { const char* name; std::function<void(Bytes&)> damage; std::string message; };
  const Case cases[] = {
      {"block size past the end", [&](Bytes& b) { PutU32(b, first.Offset, 0x7FFFFFF0u); },
       "package: block at offset " + std::to_string(first.Offset) + " is truncated"},
      {"damaged block", [&](Bytes& b) { b[first.Offset + 5] ^= 0xFF; }, "compressed data"},
      {"damaged header block", [&](Bytes& b) { b[trailer.HeaderBlock.Offset + 1] ^= 0xFF; }, "package: header block"},
      {"header block outside", [&](Bytes& b) { PutU32(b, b.size() - 96 + 76, 0xFFFFFF00u); },
       "package: header block (offset 4294967040"},
      {"configuration outside", [&](Bytes& b) { PutU32(b, b.size() - 96 + 32, 0x10000000u); },
       "package: configuration (offset"},
      {"unknown mode", [&](Bytes& b) { b[b.size() - 96 + 8] = 7; }, "package: unknown compression mode 7"},
      {"too small", [&](Bytes& b) { b.resize(40); }, "too small for its 96-byte trailer"},
  };
  PrivateTempFolder temp;
  ASSERT_EQ(TempFolderPath(), temp.Path());
  const std::vector<std::string> before = Listing(temp.Path());
  for (const Case& c : cases) {
    Bytes damaged = good;
    c.damage(damaged);
    WriteExeBytes(damaged);
    TCustomInstallWizard wizard;
    try {
      wizard.LoadPackage(nullptr, nullptr, nullptr);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
    std::vector<std::string> listed = ProcessTempFiles().Paths();
    ProcessTempFiles().DeleteAll();
    for (const std::string& path : listed) EXPECT_FALSE(FileExists(path)) << c.name << ": " << path;
    // Nothing left that the list did not know of either.
    EXPECT_EQ(Listing(temp.Path()), before) << c.name;
  }
}

TEST_F(PackageReaderTest, AnOutputFileThatCannotBeCreatedIsAlreadyListed) {
  PackageBuilder builder(CompressMode::Stored);
  builder.File(1, kComponentFile, "C:\\Build\\pics\\x.exe", FileData(20, 2));
  builder.File(2, kSupportFile, "C:\\Other\\pics", FileData(20, 3));  // its target is the folder above
  WriteExe(builder.Content());
  TCustomInstallWizard wizard;
  EXPECT_THROW(wizard.LoadPackage(nullptr, nullptr, nullptr), FileError);
  EXPECT_TRUE(Listed(wizard.SupportFolder() + "\\pics"));
}

TEST_F(PackageReaderTest, ProductChunksReportToTheInstallHandlerAndUseTheOwnLoader) {
  PackageBuilder builder(CompressMode::Unpack, 100);
  const Bytes product = FileData(250, 6);
  builder.File(0, kProductFile, "C:\\Build\\app.exe", product);
  WriteExe(builder.Content());
  TCustomInstallWizard wizard;
  wizard.LoadPackage(nullptr, nullptr, nullptr);
  int loadCalls = 0;
  std::vector<std::int64_t> installed;
  wizard.SetLoadProgressHandler([&](const std::string&, std::int64_t, std::int64_t) { ++loadCalls; });
  wizard.SetInstallProgressHandler(
      [&](const std::string&, std::int64_t done, std::int64_t) { installed.push_back(done); });
  const ChunkEntry chunk = wizard.Chunks().at(0);
  std::unique_ptr<ByteSource> source = wizard.OpenVolume(chunk.Volume);
  const std::string target = dir_.Path() + "\\app.exe";
  {
    OutputFile output(target);
    EXPECT_THROW(wizard.CopyInstallChunk(chunk.Offset, chunk.Length, output, *source), Error)
        << "mode 2 before the installation run loaded the UnpackLibrary";
  }
  ASSERT_TRUE(wizard.ZipDll().LoadUnpackLibrary(wizard.UnpackLibraryPath()));
  wizard.BytesDone = 0;
  {
    OutputFile output(target);
    wizard.CopyInstallChunk(chunk.Offset, chunk.Length, output, *source);
  }
  EXPECT_EQ(FileContent(target), TextOf(product));
  EXPECT_EQ(installed, (std::vector<std::int64_t>{100, 200, 250}));
  EXPECT_EQ(loadCalls, 0);
}

Sha256Digest DigestOfFile(const std::string& path) {
  const std::string bytes = FileContent(path);
  return Sha256Of(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void FlipByte(const std::string& path, std::size_t at) {
  std::string bytes = FileContent(path);
  ASSERT_LT(at, bytes.size()) << path;
  bytes[at] ^= 0x20;
  ASSERT_TRUE(TryWriteFileBytes(path, bytes));
}

// A media setup that carries the digests of its files (a signed one) loads
// nothing it did not vouch for: one changed byte in "_Setup.dat" or in any
// volume, or a volume it has no digest for, is a damaged package. Without
// digests it reads the files as they are.
TEST_F(PackageReaderTest, ASetupCarryingDigestsRefusesAChangedMediaFile) {
  const Bytes data = FileData(300, 9);
  const struct {
    const char* name;
    bool carriesDigests;
    const char* changed;   // a file below the media folder, or "_Setup.dat" beside the program
    std::size_t dropped;   // volume digests left out
    const char* refusal;   // empty: loads
  } cases[] = {
      {"unchanged", true, "", 0, ""},
      {"one byte of volume 2", true, "Data\\_0002.dat", 0, "Data\\_0002.dat is damaged"},
      {"one byte of the header block", true, "_Setup.dat", 0, "_Setup.dat is damaged"},
      {"no digest for volume 3", true, "", 1, "carries no digest for Data\\_0003.dat"},
      {"no digests: today's reading", false, "Data\\_0002.dat", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackageBuilder builder(CompressMode::Stored, 100);
    builder.File(1, kSupportFile, "C:\\Build\\big.bin", data);
    WriteMediaForm(builder.Content(), 110);  // one 104-byte framed block per volume
    MediaDigests digests;
    digests.SetupDat = DigestOfFile(Paths().ExeFolder + "_Setup.dat");
    for (std::uint32_t n = 1; n <= 3; ++n) digests.Volumes.push_back(DigestOfFile(Paths().MediaFolder + VolumeFileName(n)));
    digests.Volumes.resize(3 - c.dropped);
    const std::string changed = std::string(c.changed) == "_Setup.dat" ? Paths().ExeFolder + c.changed
                                                                        : Paths().MediaFolder + c.changed;
    if (*c.changed) FlipByte(changed, std::string(c.changed) == "_Setup.dat" ? 10 : 50);
    TCustomInstallWizard wizard;
    if (c.carriesDigests) UseResourceModule(wizard, digests.Save(), true, L"MEDIASHA256");
    try {
      wizard.LoadPackage(nullptr, nullptr, nullptr);
      EXPECT_STREQ(c.refusal, "") << "loaded";
      if (!*c.changed) {
        EXPECT_EQ(FileContent(wizard.SupportFolder() + "\\big.bin"), TextOf(data));
      }
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
      EXPECT_STRNE(c.refusal, "") << e.what();
    }
    ProcessTempFiles().DeleteAll();
  }
}

// Between its check and its last read, a checked volume cannot be changed:
// it is held open without write sharing until another volume is asked for.
TEST_F(PackageReaderTest, ACheckedVolumeIsHeldAgainstWritingUntilReleased) {
  PackageBuilder builder(CompressMode::Stored, 100);
  builder.File(1, kSupportFile, "C:\\Build\\big.bin", FileData(300, 9));
  WriteMediaForm(builder.Content(), 110);
  MediaDigests digests;
  digests.SetupDat = DigestOfFile(Paths().ExeFolder + "_Setup.dat");
  for (std::uint32_t n = 1; n <= 3; ++n) digests.Volumes.push_back(DigestOfFile(Paths().MediaFolder + VolumeFileName(n)));
  TCustomInstallWizard wizard;
  UseResourceModule(wizard, digests.Save(), true, L"MEDIASHA256");
  const std::wstring volume1 = GbkToWide(Paths().MediaFolder + VolumeFileName(1));
  auto writable = [&] {
    HANDLE h = CreateFileW(volume1.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  };
  {
    std::unique_ptr<ByteSource> first = wizard.OpenVolume(1);
    EXPECT_FALSE(writable()) << "volume 1 could be written while it was read";
  }
  EXPECT_FALSE(writable()) << "volume 1 was let go before another was asked for";
  wizard.OpenVolume(2);
  EXPECT_TRUE(writable()) << "volume 1 was still held once volume 2 was read";
  wizard.ReleaseVolume();
}

// The digests of the media written by WriteMediaForm, as a signed setup
// carries them.
MediaDigests DigestsOfMedia(std::uint32_t volumes) {
  MediaDigests digests;
  digests.SetupDat = DigestOfFile(Paths().ExeFolder + "_Setup.dat");
  for (std::uint32_t n = 1; n <= volumes; ++n)
    digests.Volumes.push_back(DigestOfFile(Paths().MediaFolder + VolumeFileName(n)));
  return digests;
}

// Another build's volumes of the same layout in `folder` (a folder of its
// own, "Data" below it), to be swapped in for the checked ones.
void WriteForeignVolumes(PackageContent& content, std::uint64_t volumeSize, const std::string& folder) {
  ASSERT_TRUE(CreateFolderChain(folder + "Data"));
  WriteMedia(content, volumeSize, [&](std::uint32_t n, const Bytes& bytes) {
    ASSERT_TRUE(TryWriteFileBytes(folder + VolumeFileName(n), TextOf(bytes)));
  });
}

// The media folder's "Data" moved aside and the foreign one put in its
// place, as another program may do to a folder (or re-point a junction)
// while the setup runs: the path now leads to other bytes.
void SwapDataFolder(const std::string& foreignFolder) {
  const std::wstring data = GbkToWide(Paths().MediaFolder + "Data");
  ASSERT_TRUE(MoveFileW(data.c_str(), (data + L".checked").c_str())) << GetLastError();
  ASSERT_TRUE(MoveFileW(GbkToWide(foreignFolder + "Data").c_str(), data.c_str())) << GetLastError();
}

// A volume a signed setup checked is read only through the handle it was
// checked on: re-pointing the folder on its path afterwards changes nothing
// that setup reads, and each source given out keeps its own volume open, so
// that it never reads through a handle closed under it. Without digests the
// path is followed, as before.
TEST_F(PackageReaderTest, ACheckedVolumeIsReadThroughTheHandleThatWasChecked) {
  const Bytes own = FileData(300, 9), foreign = FileData(300, 4);
  PackageBuilder builder(CompressMode::Stored, 100);
  builder.File(1, kSupportFile, "C:\\Build\\one.bin", own);
  builder.File(2, kSupportFile, "C:\\Build\\two.bin", FileData(300, 5));
  builder.File(3, kSupportFile, "C:\\Build\\three.bin", FileData(600, 7));
  // The same layout; only volume 1 differs.
  PackageBuilder other(CompressMode::Stored, 100);
  other.File(1, kSupportFile, "C:\\Build\\one.bin", foreign);
  other.File(2, kSupportFile, "C:\\Build\\two.bin", FileData(300, 6));
  other.File(3, kSupportFile, "C:\\Build\\three.bin", FileData(600, 7));
  const std::string foreignFolder = dir_.Path() + "\\外来\\";
  const std::string volume1 = "Data\\_0001.dat";
  const struct {
    const char* name;  // and the fault it catches
    bool carriesDigests;
    bool keepFirst;  // the first source is read again after volume 2 was asked for
    bool releaseBeforeSecond;
    const char* secondReads;  // "checked", "foreign", or "refused"
  } cases[] = {
      {"asked for again after the swap: reopened by its path, it would read the other build's bytes", true, false,
       false, "checked"},
      {"a source kept past the change of volume: one that only borrowed the handle would read through a closed "
       "one; asked for again, volume 1 is checked anew and refused",
       true, true, false, "refused"},
      {"released, then asked for again: the file the path now leads to is checked, and refused", true, false, true,
       "refused"},
      {"no digests: nothing is checked and the path is followed (the swap is real)", false, false, false, "foreign"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFolderTree(dir_.Path() + "\\光盘");
    DeleteFolderTree(dir_.Path() + "\\外来");
    WriteMediaForm(builder.Content(), 1000);  // ten 104-byte framed blocks per volume
    WriteForeignVolumes(other.Content(), 1000, foreignFolder);
    ASSERT_TRUE(FileExists(Paths().MediaFolder + "Data\\_0002.dat"));
    ASSERT_EQ(FileContent(Paths().MediaFolder + "Data\\_0002.dat"), FileContent(foreignFolder + "Data\\_0002.dat"));
    ASSERT_EQ(FileContent(Paths().MediaFolder + volume1).size(), FileContent(foreignFolder + volume1).size());
    const std::string checked = FileContent(Paths().MediaFolder + volume1);
    const std::string swappedIn = FileContent(foreignFolder + volume1);
    ASSERT_NE(checked, swappedIn);
    TCustomInstallWizard wizard;
    if (c.carriesDigests) UseResourceModule(wizard, DigestsOfMedia(2).Save(), true, L"MEDIASHA256");
    // Which file a source reads, whole.
    auto read = [&](const ByteSource& source) -> std::string {
      const std::string bytes = TextOf(source.ReadBytes(0, static_cast<std::size_t>(source.Size())));
      return bytes == checked ? "checked" : bytes == swappedIn ? "foreign" : "other bytes";
    };
    std::unique_ptr<ByteSource> first = wizard.OpenVolume(1);
    EXPECT_EQ(read(*first), "checked");
    SwapDataFolder(foreignFolder);
    ASSERT_EQ(FileContent(Paths().MediaFolder + volume1), swappedIn) << "the swap changed nothing";
    if (c.keepFirst) {
      wizard.OpenVolume(2);
      EXPECT_EQ(read(*first), "checked") << "the source kept past the change of volume";
    }
    first.reset();
    if (c.releaseBeforeSecond) wizard.ReleaseVolume();
    try {
      std::unique_ptr<ByteSource> second = wizard.OpenVolume(1);
      EXPECT_EQ(read(*second), c.secondReads);
    } catch (const FormatError& e) {
      EXPECT_STREQ(c.secondReads, "refused") << e.what();
      EXPECT_NE(std::string(e.what()).find("Data\\_0001.dat is damaged"), std::string::npos) << e.what();
    }
    wizard.ReleaseVolume();
  }
}

// The same through loading: the folder is re-pointed while the first
// support file is written from the checked volume; the second file, whose
// chunk lies in the same volume, still comes from the checked bytes.
TEST_F(PackageReaderTest, AFolderRePointedWhileLoadingLeavesTheSupportFilesTheirCheckedBytes) {
  PackageBuilder builder(CompressMode::Stored, 100);
  const Bytes one = FileData(300, 9), two = FileData(300, 5);
  builder.File(1, kSupportFile, "C:\\Build\\one.bin", one);
  builder.File(2, kSupportFile, "C:\\Build\\two.bin", two);
  PackageBuilder other(CompressMode::Stored, 100);
  other.File(1, kSupportFile, "C:\\Build\\one.bin", one);
  other.File(2, kSupportFile, "C:\\Build\\two.bin", FileData(300, 6));
  WriteMediaForm(builder.Content(), 100000);
  const std::string foreignFolder = dir_.Path() + "\\外来\\";
  WriteForeignVolumes(other.Content(), 100000, foreignFolder);
  ASSERT_FALSE(FileExists(Paths().MediaFolder + "Data\\_0002.dat")) << "the test wants one volume";
  TCustomInstallWizard wizard;
  UseResourceModule(wizard, DigestsOfMedia(1).Save(), true, L"MEDIASHA256");
  bool swapped = false;
  wizard.SetLoadProgressHandler([&](const std::string&, std::int64_t, std::int64_t) {
    if (swapped) return;
    swapped = true;
    SwapDataFolder(foreignFolder);
  });
  wizard.LoadPackage(nullptr, nullptr, nullptr);
  ASSERT_TRUE(swapped);
  EXPECT_TRUE(FileContent(wizard.SupportFolder() + "\\one.bin") == TextOf(one));
  EXPECT_TRUE(FileContent(wizard.SupportFolder() + "\\two.bin") == TextOf(two))
      << "the second file came from the volume swapped in after the check";
  wizard.ReleaseVolume();
}

TEST_F(PackageReaderTest, MissingVolumeIsAnError) {
  PackageBuilder builder(CompressMode::Stored, 100);
  builder.File(1, kSupportFile, "C:\\Build\\big.bin", FileData(300, 9));
  WriteMediaForm(builder.Content(), 110);
  ASSERT_TRUE(DeleteFileIfExists(Paths().MediaFolder + "Data\\_0002.dat"));
  TCustomInstallWizard wizard;
  try {
    wizard.LoadPackage(nullptr, nullptr, nullptr);
    ADD_FAILURE() << "a missing volume was accepted";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Path(), Paths().MediaFolder + "Data\\_0002.dat");
    EXPECT_NE(std::string(e.what()).find("Data\\_0002.dat"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace anz
