// The same manifest and input files give the same setup bytes in any folder
// and at any time: stored source paths are relative to the manifest's
// folder, and SOURCE_DATE_EPOCH caps every file time the package records.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ToolsFixture.h"
#include "common/HostPaths.h"
#include "config/SettingNames.h"
#include "text/GbkText.h"

namespace anz::tools::test {
namespace {

void SetTime(const fs::path& file, std::int64_t seconds) {
  fs::last_write_time(file, fs::file_time_type::clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

void SetAllTimes(const fs::path& folder, std::int64_t seconds) {
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) SetTime(entry.path(), seconds);
}

constexpr std::int64_t kEpoch = 1700000000;  // 2023-11-14 22:13:20 UTC

TEST(Reproducible, TheSameProductCopiedElsewhereAtAnotherTimeGivesTheSameBytes) {
  // Would catch an absolute source path or a copy's fresh file times
  // reaching the package.
  ScopedEnv epoch("SOURCE_DATE_EPOCH", std::to_string(kEpoch).c_str());
  ToolsFixture fixture;
  fs::path manifest = fixture.WriteRichProduct(2);
  SetAllTimes(manifest.parent_path(), kEpoch + 1000);
  fs::path first = fixture.Root() / "first.exe";
  fixture.Build(manifest, first);

  fs::path elsewhere = fixture.Root() / "another" / "deeper folder";
  fs::create_directories(elsewhere);
  fs::copy(manifest.parent_path(), elsewhere / "product", fs::copy_options::recursive);
  SetAllTimes(elsewhere, kEpoch + 5000);
  fs::path second = fixture.Root() / "second.exe";
  fixture.Build(elsewhere / "product" / "setup.toml", second);

  std::string a = ReadBytes(first), b = ReadBytes(second);
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b) << "the two setups differ";
}

TEST(Reproducible, StoredPathsAreRelativeToTheManifestFolderWithBackslashes) {
  // Would catch the building machine's folder names shipped in the package,
  // or a component file losing the folder it is extracted into.
  ToolsFixture fixture;
  fixture.WriteFile("shared/common.txt", "outside the manifest's folder");
  fs::path manifest = fixture.WriteRichProduct(1, Utf8(u8R"(
[[files]]
source = "../shared/common.txt"
dest = '操作系统\默认安装文件夹'
)"));
  BuildPlan plan = ReadManifest(manifest);
  std::vector<std::string> paths;
  for (const TCOMPILE_FILE_DATA& item : plan.Config.FileItems()) {
    if (item.Kind == kProductFolder) {
      EXPECT_EQ(item.Path, "");
      continue;
    }
    paths.push_back(item.Path);
    EXPECT_FALSE(item.Path.empty());
    EXPECT_EQ(item.Path.find('/'), std::string::npos) << item.Path;
    EXPECT_EQ(item.Path.find(':'), std::string::npos) << item.Path;
    EXPECT_EQ(item.Path.find(fixture.Root().filename().string()), std::string::npos) << item.Path;
    if (item.Kind == kComponentFile) {
      EXPECT_EQ(FileNameOf(FolderOf(item.Path)), "redist") << item.Path;
    }
  }
  auto has = [&](const std::string& path) { return std::find(paths.begin(), paths.end(), path) != paths.end(); };
  EXPECT_TRUE(has("bin\\app.exe"));
  EXPECT_TRUE(has("bin\\data\\noise.bin"));
  EXPECT_TRUE(has("pics\\welcome.jpg"));
  EXPECT_TRUE(has("..\\shared\\common.txt"));
  // Settings and shortcuts name the same stored path as the file item.
  EXPECT_EQ(plan.Config.GetValue(setting::kWelcomePage, setting::kPicture), "pics\\welcome.jpg");
  EXPECT_EQ(plan.Config.ShortcutItems()[0].Target, "bin\\app.exe");
}

TEST(Reproducible, StoredPathOfCases) {
  struct Case {
    const char* source;
    const char* base;
    const char* stored;
  } cases[] = {
      {"/p/files/hello.txt", "/p", "files\\hello.txt"},
      {"/p/./files/../hello.txt", "/p/", "hello.txt"},
      {"/shared/x.dll", "/p/q", "..\\..\\shared\\x.dll"},
      {"/p/a b/c.txt", "/p", "a b\\c.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StoredPathOf(fs::path(c.source), fs::path(c.base)), c.stored) << c.source << " from " << c.base;
}

TEST(Reproducible, SourceDateEpochCapsFileTimesAndLeavesOlderOnes) {
  // Would catch a fresh checkout's times reaching the package, or the cap
  // moving old files forward.
  ToolsFixture fixture;
  fs::path newer = fixture.WriteFile("product/newer.txt", "n");
  fs::path older = fixture.WriteFile("product/older.txt", "o");
  SetTime(newer, kEpoch + 86400);
  SetTime(older, kEpoch - 86400);
  const double epochDays = 25569.0 + kEpoch / 86400.0;
  EXPECT_NEAR(FileTimeOf(newer, kEpoch), epochDays, 1e-9);
  EXPECT_NEAR(FileTimeOf(older, kEpoch), epochDays - 1, 1e-9);
  EXPECT_NEAR(FileTimeOf(newer), epochDays + 1, 1e-9);

  // Through the manifest: the variable is read when the manifest is.
  fs::path manifest = fixture.WriteManifest(R"(
[product]
name = "T"
version = "1"

[[files]]
source = "newer.txt"
dest = 'x'

[[files]]
source = "older.txt"
dest = 'x'
)");
  ScopedEnv epoch("SOURCE_DATE_EPOCH", std::to_string(kEpoch).c_str());
  BuildPlan plan = ReadManifest(manifest);
  EXPECT_NEAR(plan.Config.FileItems()[0].FileTime, epochDays, 1e-9);
  EXPECT_NEAR(plan.Config.FileItems()[1].FileTime, epochDays - 1, 1e-9);
}

TEST(Reproducible, AMalformedSourceDateEpochIsAnError) {
  // Would catch a typo in the variable silently giving a build that is not
  // reproducible.
  for (const char* value : {"", "yesterday", "-5", "1.5", "17e8"}) {
    ScopedEnv epoch("SOURCE_DATE_EPOCH", value);
    try {
      SourceDateEpoch();
      ADD_FAILURE() << "accepted \"" << value << "\"";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("SOURCE_DATE_EPOCH"), std::string::npos) << e.what();
    }
  }
  ScopedEnv unset("SOURCE_DATE_EPOCH", nullptr);
  EXPECT_FALSE(SourceDateEpoch().has_value());
}

}  // namespace
}  // namespace anz::tools::test
