// Manifest -> setup -> extract/dump -> setup: every file comes back byte for
// byte and the rebuilt configuration stream is identical, in every
// compression mode and in the media form.
#include <gtest/gtest.h>

#include <sstream>

#include "ToolsFixture.h"
#include "common/HostPaths.h"
#include "config/SettingNames.h"
#include "inspect/ExtractLayout.h"
#include "inspect/InspectCommands.h"
#include "inspect/ManifestDump.h"
#include "inspect/PackageFile.h"

namespace anz::tools::test {
namespace {

// One way of building the product. The volume size does double duty: zero selects a single
// program, any other value is both the media switch and the limit handed to the build.
struct RoundTripCase {
  int compression;
  std::uint64_t volumeSize;  // 0: self-contained
};

// Each parameter gets its own test object, and with it its own fixture, so no case sees another's
// output.
class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  ToolsFixture fixture;
};

TEST_P(RoundTrip, ExtractGivesEveryFileBackAndDumpRebuildsTheSameConfiguration) {
  const RoundTripCase& param = GetParam();
  fs::path manifest = fixture.WriteRichProduct(param.compression);
  BuildPlan plan = ReadManifest(manifest);
  // The media form writes a folder and the self-contained form one program, hence a name without
  // an extension for the first.
  fs::path setup = fixture.Root() / (param.volumeSize ? "media" : "setup.exe");
  fixture.Build(manifest, setup, param.volumeSize);

  PackageFile package(setup);
  EXPECT_EQ(package.Form(), param.volumeSize ? PackageForm::Media : PackageForm::SelfContained);
  EXPECT_EQ(package.Mode(), param.compression);
  // A product that fitted into one volume would pass without ever testing reads that continue in
  // the next one.
  if (param.volumeSize) EXPECT_TRUE(fs::exists(package.VolumePath(3))) << "the product should span volumes";
  std::ostringstream report;
  EXPECT_TRUE(TestPackage(package, report)) << report.str();

  fs::path extracted = fixture.Root() / "extracted";
  std::ostringstream listing;
  ExtractPackage(package, extracted, listing);
  std::vector<std::string> layout = ExtractLayout(package.Config());
  // Layout and sources are parallel lists, matched by index below. Unequal lengths must stop the
  // test here, or the loop could index past the end of the sources.
  ASSERT_EQ(layout.size(), plan.Sources.size());
  for (std::size_t i = 0; i < layout.size(); ++i) {
    // An empty source marks a folder item: there are no bytes to compare, so only the created
    // directory is checked.
    if (plan.Sources[i].empty()) {
      EXPECT_TRUE(fs::is_directory(extracted / PathFromUtf8(layout[i]))) << layout[i];
      continue;
    }
    EXPECT_EQ(ReadBytes(extracted / PathFromUtf8(layout[i])), ReadBytes(plan.Sources[i])) << layout[i];
  }

  std::string dumped = DumpManifest(package.Config(), package.Mode());
  // The dumped manifest goes into the extracted folder because source paths are resolved against
  // the manifest's own folder; there the extracted files become the inputs of the second reading.
  fs::path again = extracted / "setup.toml";
  WriteWholeFile(again, dumped.data(), dumped.size());
  BuildPlan rebuilt = ReadManifest(again);
  // Compared with the plan of the first manifest, not with the package, so a loss in building,
  // extracting, dumping or reading again shows up here.
  EXPECT_EQ(rebuilt.Config.WriteStream(), plan.Config.WriteStream()) << dumped;
  // The mode is held beside the configuration in the plan and passed to the dump separately, so it
  // needs its own check.
  EXPECT_EQ(rebuilt.Mode, plan.Mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundTrip,
                         ::testing::Values(RoundTripCase{0, 0}, RoundTripCase{1, 0}, RoundTripCase{2, 0},
                                           RoundTripCase{1, 128 * 1024}, RoundTripCase{0, 70000}),
                         [](const auto& info) {
                           // The size suffix keeps names unique, as GoogleTest requires: {1, 0}
                           // gives "mode1" and {1, 128 * 1024} gives "mode1_media131072".
                           return "mode" + std::to_string(info.param.compression) +
                                  (info.param.volumeSize ? "_media" + std::to_string(info.param.volumeSize) : "");
                         });

// Only the output name and the moment of building differ between the two runs, so neither may
// influence the bytes.
TEST(Builder, TheSameInputsGiveTheSameBytes) {
  ToolsFixture fixture;
  fs::path manifest = fixture.WriteRichProduct(2);
  fixture.Build(manifest, fixture.Root() / "a.exe");
  fixture.Build(manifest, fixture.Root() / "b.exe");
  EXPECT_EQ(ReadBytes(fixture.Root() / "a.exe"), ReadBytes(fixture.Root() / "b.exe"));
}

TEST(Builder, CompilesTheManifestIntoTheConfiguration) {
  ToolsFixture fixture;
  BuildPlan plan = ReadManifest(fixture.WriteRichProduct(1));
  const TCompileInfo& config = plan.Config;
  EXPECT_EQ(config.GetProductName(), "演示产品");
  EXPECT_EQ(config.GetValue(setting::kWelcomePage, setting::kCompanyName), "安装工作室");
  EXPECT_EQ(config.GetValue("", setting::kShowLoadingProgress), "是");
  EXPECT_EQ(config.GetValue(setting::kInstallFolderPage, setting::kAllowInstallPathChange), "是");
  EXPECT_EQ(config.GetValue(setting::kProgressPage, setting::kShowInstallDetails), "启用");
  EXPECT_TRUE(config.IsUninstallerEnabled());
  EXPECT_EQ(config.GetUninstallerName(), "卸载 演示产品");
  EXPECT_TRUE(config.HasLanguageChoice());
  EXPECT_EQ(config.GetDefaultLanguage(), "中文简体");

  TCOMPILE_INSSEARCH_PARMS search = config.GetInstallSearchParms();
  EXPECT_EQ(search.RegKey, "HKEY_LOCAL_MACHINE\\Software\\Demo");
  EXPECT_EQ(search.RegValue, "Path");
  EXPECT_TRUE(search.ScanDrives);
  EXPECT_FALSE(search.PromptIfNotFound);
  // Marker files are joined with commas, and the name containing a space is quoted.
  EXPECT_EQ(search.MarkerFiles, "app.exe,\"a b.exe\"");

  TextList pages;
  config.GetEnabledPages(pages);
  EXPECT_EQ(pages, (TextList{"欢迎页面", "安装协议", "安装文件夹", "安装进程", "安装结束"}));

  // The product file's builder-side path is what settings and shortcuts name.
  const TCOMPILE_FILE_DATA& app = config.FileItems()[0];
  EXPECT_EQ(app.Kind, kProductFile);
  EXPECT_EQ(app.Flags, kFlagOverwrite | kFlagReadOnly);
  EXPECT_EQ(app.OsFilter, "5.1,6.1");
  EXPECT_EQ(TCompileInfo::SecondItemOf(config.GetLaunchApplication()), app.Path);
  EXPECT_EQ(config.ShortcutItems()[0].Target, app.Path);
  EXPECT_EQ(app.Path, "bin\\app.exe");
  const TCOMPILE_FILE_DATA& folder = config.FileItems()[1];
  EXPECT_EQ(folder.Kind, kProductFolder);
  // A folder has no content; -1 keeps it distinct from an empty file, whose size is 0.
  EXPECT_EQ(folder.Size, -1);
  EXPECT_EQ(folder.Folder, "操作系统\\默认安装文件夹\\logs");

  // The picture named on two pages is one support file whose path both name.
  std::string picture = config.GetValue(setting::kWelcomePage, setting::kPicture);
  EXPECT_EQ(config.GetValue(setting::kAgreementPage, setting::kPicture), picture);
  int pictures = 0;
  for (const TCOMPILE_FILE_DATA& item : config.FileItems())
    if (item.Path == picture) {
      ++pictures;
      EXPECT_EQ(item.Kind, kSupportFile);
    }
  // Two pages name the picture, yet a count of 2 would mean it was added once per use.
  EXPECT_EQ(pictures, 1);
  ASSERT_EQ(config.ComponentItems().size(), 1u);
  EXPECT_EQ(config.ComponentItems()[0].When, 0);
  EXPECT_EQ(config.ComponentItems()[0].Size, 11);
  // "languages.ini" has 13 characters, so only the end of the path is compared. A shorter path
  // makes the subtraction wrap, and substr throws, which fails the test.
  EXPECT_EQ(config.GetLanguageFile().substr(config.GetLanguageFile().size() - 13), "languages.ini");

  ASSERT_EQ(config.RegistryItems().size(), 3u);
  EXPECT_EQ(config.RegistryItems()[0].KeyPath, "我的电脑\\HKEY_LOCAL_MACHINE\\Software\\Demo");
  EXPECT_EQ(config.RegistryItems()[0].ValueData, "[安装文件夹]");
  EXPECT_EQ(config.RegistryItems()[1].ValueType, 1);
  EXPECT_EQ(config.RegistryItems()[1].ValueData, "A");
  EXPECT_EQ(config.RegistryItems()[2].ValueType, 2);
  EXPECT_TRUE(IsGuidText(config.ProductGuid()));
  // The GUID follows from the product name alone: the same name repeats it, and one added
  // character changes it.
  EXPECT_EQ(config.ProductGuid(), DeriveProductGuid("演示产品"));
  EXPECT_NE(config.ProductGuid(), DeriveProductGuid("演示产品2"));
}

TEST(Builder, FileTimeIsTheModificationTimeInDaysSince1899) {
  ToolsFixture fixture;
  fs::path file = fixture.WriteFile("product/a.txt", "a");
  // 2001-09-09 01:46:40 UTC is 1e9 seconds after 1970.
  fs::last_write_time(file, fs::file_time_type::clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(1000000000))));
  // 25569 is the day number of 1970-01-01 counted from 1899-12-30. 1e9 seconds are 11574 days and
  // 6400 seconds (01:46:40), giving about 37143.0741. The tolerance of 1e-9 days is under 0.1
  // milliseconds.
  EXPECT_NEAR(FileTimeOf(file), 25569.0 + 1e9 / 86400.0, 1e-9);
}

}  // namespace
}  // namespace anz::tools::test
