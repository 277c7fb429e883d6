/*
 * Runs the registry lookup, the drive list, the marker-file search and the system folder lookup
 * against real keys, folders and environment variables. The registry tests share one key, which
 * the fixture fills under two roots before each test and deletes afterwards. The search tests
 * build small trees in a TempFolder and mostly pair FakeDrives, which scripts the drives and
 * counts how often they are asked for, with Visits, which records what the progress handler is
 * told and can ask for a stop. So a test can tell from the count and the recorded paths where a
 * search went, not just what it returned.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <set>

#include "base/File.h"
#include "engine/InstalledFolderSearch.h"
#include "engine/RegistryDefaultPath.h"
#include "engine/SystemFolderEnvironment.h"
#include "engine/VirtualFolder.h"
#include "platform/Files.h"
#include "text/Encoding.h"
#include "win/TestSupport.h"

namespace anz {
namespace {

// The same path is used under both roots, so only a value's data shows which root was read.
// TearDown deletes everything below it.
const wchar_t kTestKey[] = L"Software\\AnzLangTest";

// Name and data are GBK and are stored as UTF-16; an empty name sets the key's default value. A
// failed ASSERT returns from this helper only, but it marks the test as failed, and after a fatal
// failure in SetUp the test body is not run.
void SetString(HKEY root, const wchar_t* subkey, const std::string& name, const std::string& data,
               DWORD type = REG_SZ) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::wstring wide = GbkToWide(data);
  // The size is in bytes and must count the terminating null: "D:\游戏" has 5 characters, so (5 + 1)
  // * 2 = 12 bytes are written.
  RegSetValueExW(key, GbkToWide(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(wide.c_str()),
                 static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// Stores the raw bytes of the number, to give the lookup a value that exists but is not a string.
void SetDword(HKEY root, const wchar_t* subkey, const std::string& name, DWORD value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, GbkToWide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                 sizeof value);
  RegCloseKey(key);
}

class RegistryDefaultPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "Folder" gets different data under each root, so a lookup that went to the wrong root
    // returns the wrong path instead of passing by chance.
    SetString(HKEY_LOCAL_MACHINE, kTestKey, "Folder", "C:\\Machine\\演示");
    SetString(HKEY_CURRENT_USER, kTestKey, "Folder", "C:\\User\\演示");
    SetString(HKEY_CURRENT_USER, kTestKey, "安装目录", "D:\\游戏");
    SetString(HKEY_CURRENT_USER, kTestKey, "", "C:\\Default");
    // Stored as an expandable string; the test expects it back with %WINDIR% still in it.
    SetString(HKEY_CURRENT_USER, kTestKey, "Expand", "%WINDIR%\\x", REG_EXPAND_SZ);
    SetDword(HKEY_CURRENT_USER, kTestKey, "Number", 42);
  }
  // Runs even when the test body has failed, so the next test starts from a fresh key.
  void TearDown() override {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTestKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
  }
};

// The second row differs from the first in letter case, a doubled backslash and a trailing one,
// yet must find the same data. Whatever cannot be read as a string gives an empty result, so a
// caller cannot tell an absent value from a number.
TEST_F(RegistryDefaultPathTest, ReadsStringValuesUnderTheNamedRoot) {
  struct Case { const char* key; const char* value; const char* expected; };
  const Case cases[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\AnzLangTest", "Folder", "C:\\Machine\\演示"},
      {"hkey_local_machine\\\\Software\\AnzLangTest\\", "FOLDER", "C:\\Machine\\演示"},
      {"HKEY_CURRENT_USER\\Software\\AnzLangTest", "Folder", "C:\\User\\演示"},
      {"HKEY_CURRENT_USER\\Software\\AnzLangTest", "安装目录", "D:\\游戏"},
      {"HKEY_CURRENT_USER\\Software\\AnzLangTest", "", "C:\\Default"},
      {"HKEY_CURRENT_USER\\Software\\AnzLangTest", "Expand", "%WINDIR%\\x"},
      // An abbreviation is no root name: the path is read under HKEY_CURRENT_USER.
      {"HKLM\\Software\\AnzLangTest", "Folder", "C:\\User\\演示"},
      // Not a string, absent value, absent key, no key at all.
      {"HKEY_CURRENT_USER\\Software\\AnzLangTest", "Number", ""},
      {"HKEY_CURRENT_USER\\Software\\AnzLangTest", "Absent", ""},
      {"HKEY_CURRENT_USER\\Software\\AnzLangTest\\NoSuchKey", "Folder", ""},
      {"HKEY_LOCAL_MACHINE\\Software\\AnzLangTestMissing", "Folder", ""},
      {"", "Folder", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegistryDefaultPath(c.key, c.value), c.expected) << c.key << " / " << c.value;
  }
}

// A scripted set of drives: letter -> GetDriveType code.
class FakeDrives : public DriveSource {
 public:
  std::vector<std::pair<char, unsigned>> Drives;
  // Counts how often the drives were asked for; mutable because PresentDrives is const. Zero means
  // that a search ended before it came to the drives.
  mutable int MaskReads = 0;

  std::uint32_t PresentDrives() const override {
    ++MaskReads;
    std::uint32_t mask = 0;
    // Bit 0 stands for A:, so 'C' sets 1 << 2 = 4. Letters must be capitals: 'a' - 'A' is 32, a
    // shift too wide for the mask.
    for (const auto& drive : Drives) mask |= 1u << (drive.first - 'A');
    return mask;
  }
  unsigned DriveType(const std::string& drive) const override {
    for (const auto& d : Drives) {
      // The drive must be given as letter and colon, without a backslash; anything else counts as
      // having no root.
      if (drive == std::string{d.first, ':'}) return d.second;
    }
    return DRIVE_NO_ROOT_DIR;
  }
};

// Z: is scripted first but expected last, as the mask keeps no order. Network drives and RAM disks
// count as fixed here.
TEST(ListFixedDrives, SkipsCdromAndRemovableDrives) {
  FakeDrives drives;
  drives.Drives = {{'Z', DRIVE_FIXED},     {'A', DRIVE_REMOVABLE}, {'C', DRIVE_FIXED},
                   {'D', DRIVE_CDROM},     {'E', DRIVE_REMOTE},    {'F', DRIVE_RAMDISK}};
  EXPECT_EQ(ListFixedDrives(drives), (TextList{"C:", "E:", "F:", "Z:"}));
}

// Relies on the machine having a C: drive that is neither removable nor a CD-ROM.
TEST(ListFixedDrives, SystemDrivesIncludeTheSystemDrive) {
  TextList drives = ListFixedDrives(SystemDriveSource());
  EXPECT_NE(std::find(drives.begin(), drives.end(), "C:"), drives.end());
}

void MakeFile(const std::string& path) {
  ASSERT_TRUE(CreateFolderChain(FolderOf(path)));
  ASSERT_TRUE(TryWriteFileBytes(path, "x"));
}

// Records the reported paths; asks to stop after StopAfter of them.
struct Visits {
  std::vector<std::string> Paths;
  std::size_t StopAfter = SIZE_MAX;
  // The handler holds a pointer to this object, so the Visits must stay in place for as long as
  // the handler is used.
  SearchProgressHandler Handler() {
    return [this](const std::string& path) {
      Paths.push_back(path);
      // The path is recorded before the comparison: with StopAfter 2 the first call returns true
      // (1 < 2) and the second false, leaving exactly two paths. The default never stops a search.
      return Paths.size() < StopAfter;
    };
  }
  bool Saw(const std::string& path) const {
    return std::find(Paths.begin(), Paths.end(), path) != Paths.end();
  }
};

TEST(FindFolderWithFiles, FindsADeepMarkerAndStopsThere) {
  TempFolder temp;
  const std::string root = temp.Path() + "\\树";
  MakeFile(root + "\\a\\b\\c\\Marker.DAT");
  MakeFile(root + "\\a\\b\\c\\zz\\more.txt");
  MakeFile(root + "\\a\\b\\d\\other.txt");
  MakeFile(root + "\\a\\e.txt");
  MakeFile(root + "\\z\\f.txt");

  // The start folder is given with and without a trailing backslash; both must yield the same
  // path. One of the listed names is enough, and its case does not matter: "marker.dat" finds
  // Marker.DAT.
  for (const std::string& start : {root, root + "\\"}) {
    Visits visits;
    EXPECT_EQ(FindFolderWithFiles(start, {"readme.txt", "marker.dat"}, visits.Handler()),
              root + "\\a\\b\\c");
    // A folder whose search found the marker ends the enumeration and is
    // never reported; nothing is reported twice.
    for (const char* ancestor : {"\\a", "\\a\\b", "\\a\\b\\c"}) {
      EXPECT_FALSE(visits.Saw(root + ancestor)) << ancestor;
    }
    // A path reported twice would make the set smaller than the list. Siblings such as "\z" are
    // not checked, since whether they come before the marker depends on the order of enumeration.
    std::set<std::string> unique(visits.Paths.begin(), visits.Paths.end());
    EXPECT_EQ(unique.size(), visits.Paths.size());
    for (const std::string& path : visits.Paths) EXPECT_EQ(path.rfind(root + "\\", 0), 0u) << path;
  }
}

TEST(FindFolderWithFiles, ReportsEveryEntryWhenNothingMatches) {
  TempFolder temp;
  const std::string root = temp.Path();
  MakeFile(root + "\\a\\b\\one.txt");
  MakeFile(root + "\\two.txt");
  Visits visits;
  EXPECT_EQ(FindFolderWithFiles(root, {"marker.dat"}, visits.Handler()), "");
  std::set<std::string> seen(visits.Paths.begin(), visits.Paths.end());
  EXPECT_EQ(seen, (std::set<std::string>{root + "\\a", root + "\\a\\b", root + "\\a\\b\\one.txt",
                                         root + "\\two.txt"}));
  // The set hides duplicates, so the count is compared as well.
  EXPECT_EQ(visits.Paths.size(), 4u);
  // A directory is reported after its own entries.
  auto at = [&](const std::string& p) { return std::find(visits.Paths.begin(), visits.Paths.end(), p); };
  // Both iterators point into the same vector, so the smaller one was reported earlier.
  EXPECT_LT(at(root + "\\a\\b\\one.txt"), at(root + "\\a\\b"));
  EXPECT_LT(at(root + "\\a\\b"), at(root + "\\a"));

  // A missing start folder gives an empty result, and the handler may be null.
  EXPECT_EQ(FindFolderWithFiles(root + "\\absent", {"two.txt"}, nullptr), "");
}

// A junction or symbolic link back up the tree would make the search recurse
// until the stack is gone: links are not followed.
TEST(FindFolderWithFiles, FollowsNoLinkSoALoopEnds) {
  TempFolder temp;
  const std::string root = temp.Path() + "\\环";
  MakeFile(root + "\\a\\one.txt");
  const std::wstring link = GbkToWide(root + "\\a\\up");
  if (!CreateSymbolicLinkW(link.c_str(), GbkToWide(root).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
    GTEST_SKIP() << "no symbolic link can be made here (error " << GetLastError() << ")";
  Visits visits;
  EXPECT_EQ(FindFolderWithFiles(root, {"marker.dat"}, visits.Handler()), "");
  // The link "up" is itself left out of the reports, not merely left unentered.
  EXPECT_EQ(std::set<std::string>(visits.Paths.begin(), visits.Paths.end()),
            (std::set<std::string>{root + "\\a", root + "\\a\\one.txt"}));
  // Removes the link itself, not the tree it points to.
  RemoveDirectoryW(link.c_str());
}

// The wizard's Cancel stops a search through its progress handler: a search
// that went on would overwrite the folder after the user stopped it, or
// keep the wizard busy for minutes.
TEST(SearchInstalledFolder, AHandlerThatAsksToStopEndsTheSearchAtOnce) {
  TempFolder temp;
  for (const char* file : {"\\a\\b\\one.txt", "\\a\\two.txt", "\\c\\three.txt"})
    MakeFile(temp.Path() + file);
  // The tree has six entries to report, so each of these stops comes before the search would run
  // out by itself.
  for (std::size_t stopAfter : {1u, 2u, 3u}) {
    FakeDrives drives;
    drives.Drives = {{'C', DRIVE_FIXED}};
    InstalledFolderQuery query{{"marker.dat"}, true, temp.Path() + "\\"};
    Visits visits;
    visits.StopAfter = stopAfter;
    EXPECT_EQ(SearchInstalledFolder(query, drives, visits.Handler()), "") << stopAfter;
    EXPECT_EQ(visits.Paths.size(), stopAfter);
    EXPECT_EQ(drives.MaskReads, 0) << "no drive is searched after a stop";
  }
}

TEST(SearchInstalledFolder, SetupFolderFirstScansNoDrive) {
  TempFolder temp;
  MakeFile(temp.Path() + "\\sub\\app.exe");
  FakeDrives drives;
  // C: is offered so that a count of zero means the drives were not needed, not that there were
  // none.
  drives.Drives = {{'C', DRIVE_FIXED}};
  InstalledFolderQuery query{{"App.exe"}, true, temp.Path() + "\\"};
  Visits visits;
  EXPECT_EQ(SearchInstalledFolder(query, drives, visits.Handler()), temp.Path() + "\\sub");
  EXPECT_EQ(drives.MaskReads, 0);
}

TEST(SearchInstalledFolder, SkipsCdromAndRemovableDrives) {
  TempFolder temp;
  MakeFile(temp.Path() + "\\setup.exe");
  // C: is real but reported as a CD-ROM and then as removable; Q: does not
  // exist. Had C: been scanned, its entries would have been reported.
  for (unsigned type : {DRIVE_CDROM, DRIVE_REMOVABLE}) {
    FakeDrives drives;
    drives.Drives = {{'C', type}, {'Q', DRIVE_FIXED}};
    InstalledFolderQuery query{{"no-such-marker.dat"}, true, temp.Path() + "\\"};
    Visits visits;
    EXPECT_EQ(SearchInstalledFolder(query, drives, visits.Handler()), "");
    // One read shows that the search did reach the drives, so the missing C: entries are due to
    // the drive type.
    EXPECT_EQ(drives.MaskReads, 1);
    EXPECT_EQ(visits.Paths, (std::vector<std::string>{temp.Path() + "\\setup.exe"}));
  }
}

// The marker lies in the setup folder, but with the flag false and no drives scripted it must not
// be found.
TEST(SearchInstalledFolder, WithoutSetupFolderFirstOnlyDrivesAreSearched) {
  TempFolder temp;
  MakeFile(temp.Path() + "\\app.exe");
  FakeDrives drives;
  InstalledFolderQuery query{{"app.exe"}, false, temp.Path() + "\\"};
  EXPECT_EQ(SearchInstalledFolder(query, drives, nullptr), "");
  EXPECT_EQ(drives.MaskReads, 1);
}

TEST(SearchInstalledFolder, ReadsTheSearchParametersOfTheConfiguration) {
  TempFolder temp;
  MakeFile(temp.Path() + "\\deep\\我的 程序.exe");
  FakeDrives drives;
  // The marker list is one quoted field: its comma does not split the field, and each doubled
  // quote becomes a single one. The inner quotes keep the name with a space together.
  TCOMPILE_INSSEARCH_PARMS parms =
      ReadInstallSearchParms("HKEY_CURRENT_USER\\Software\\AnzLangTestMissing,Dir,0,0,,-1,"
                             "\"other.exe,\"\"我的 程序.exe\"\"\",true");
  ASSERT_EQ(parms.MarkerFiles, "other.exe,\"我的 程序.exe\"");
  EXPECT_EQ(RegistryDefaultPath(parms), "");
  // No drives are scripted, so the folder can come only from the setup folder, which the final
  // "true" puts first.
  EXPECT_EQ(SearchInstalledFolder(parms, temp.Path() + "\\", drives, nullptr),
            temp.Path() + "\\deep");
  EXPECT_EQ(drives.MaskReads, 0);
}

TEST(SystemFolderEnvironment, ResolvesWithTheProcessEnvironment) {
  SetEnvironmentVariableW(L"ANZ_LANG_TEST", L"C:\\演示");
  SystemFolderEnvironment environment;
  EXPECT_EQ(environment.Variable("ANZ_LANG_TEST"), "C:\\演示");
  EXPECT_EQ(environment.Variable("ANZ_LANG_TEST_UNSET"), "");
  // A null value deletes the variable again, so that later tests do not see it.
  SetEnvironmentVariableW(L"ANZ_LANG_TEST", nullptr);
  std::string windir = environment.Variable("WINDIR");
  ASSERT_FALSE(windir.empty());
  // The expected path is built from WINDIR, so the test holds wherever Windows is installed.
  EXPECT_EQ(ResolveVirtualFolder("操作系统\\Windows\\Fonts", "", environment), windir + "\\Fonts");
}

}  // namespace
}  // namespace anz
