// `test` finds damaged packages: it says which file and chunk, and fails.
#include <gtest/gtest.h>

#include <sstream>

#include "ToolsFixture.h"
#include "common/HostPaths.h"
#include "inspect/InspectCommands.h"
#include "inspect/PackageFile.h"
#include "inspect/UninstallLog.h"

namespace anz::tools::test {
namespace {

// Opens the package afresh on each call, so damage done to the files before the call is what gets
// tested. The verdict goes out through `sound` and the report text is returned, so a failed
// expectation can print the whole report.
std::string RunTest(const fs::path& setup, bool& sound) {
  PackageFile package(setup);
  std::ostringstream out;
  sound = TestPackage(package, out);
  return out.str();
}

// The chunk's position is read from the intact setup first; the file is then rewritten at the same
// length with one byte changed. Nothing but the chunk's content can give the damage away.
TEST(PackageTest, FindsAFlippedByteInAZlibBlock) {
  ToolsFixture fixture;
  fs::path manifest = fixture.WriteRichProduct(1);
  fs::path setup = fixture.Root() / "setup.exe";
  fixture.Build(manifest, setup);
  ChunkEntry first = PackageFile(setup).Header().Chunks[0];

  std::string bytes = ReadBytes(setup);
  // XOR with a nonzero mask changes the byte whatever it held before; storing a fixed value could
  // happen to write the same byte again. The chunk's offset indexes the whole setup file here,
  // because the data sits in the setup itself.
  bytes[first.Offset + 4 + 20] ^= 0x40;  // inside the first block's zlib data
  WriteWholeFile(setup, bytes.data(), bytes.size());

  bool sound = true;
  std::string report = RunTest(setup, sound);
  EXPECT_FALSE(sound);
  EXPECT_NE(report.find("FAIL file 0 app.exe: chunk 0 (volume 1, offset " + std::to_string(first.Offset)),
            std::string::npos) << report;
}

// Builds with a limit of 128 * 1024 = 131072 bytes, which spreads the package over several
// volumes, then cuts the last 100 bytes off volume 2. The chunk table still describes the full
// length, so a chunk now reaches past the end of its volume.
TEST(PackageTest, FindsATruncatedVolume) {
  ToolsFixture fixture;
  fs::path manifest = fixture.WriteRichProduct(0);
  fs::path media = fixture.Root() / "media";
  fixture.Build(manifest, media, 128 * 1024);
  PackageFile package(media);
  fs::path volume = package.VolumePath(2);
  fs::resize_file(volume, fs::file_size(volume) - 100);

  bool sound = true;
  // Names `_Setup.dat` itself, while the line that looked up the volume opened the folder;
  // PackageFile takes both forms.
  std::string report = RunTest(media / "_Setup.dat", sound);
  EXPECT_FALSE(sound);
  EXPECT_NE(report.find("(volume 2,"), std::string::npos) << report;
  EXPECT_NE(report.find("FAIL file "), std::string::npos) << report;
  EXPECT_NE(report.find("lies outside its"), std::string::npos) << report;
}

// A volume that is gone must end up as a line in the report and an unsound verdict. An exception
// out of RunTest would fail this test. The expected text shows volume 3 numbered with four digits,
// `_0003`.
TEST(PackageTest, FindsAMissingVolume) {
  ToolsFixture fixture;
  fs::path media = fixture.Root() / "media";
  fixture.Build(fixture.WriteRichProduct(1), media, 128 * 1024);
  fs::remove(PackageFile(media).VolumePath(3));
  bool sound = true;
  std::string report = RunTest(media, sound);
  EXPECT_FALSE(sound);
  EXPECT_NE(report.find("_0003.dat: no such file"), std::string::npos) << report;
}

// Combines a configuration and package data that disagree by one byte of size. The manifest is
// read twice: `plan` gets the changed size, while the chunks are encoded from a second, unchanged
// reading. The chunks themselves therefore stay intact, and only the comparison with the
// configuration can fail.
TEST(PackageTest, FindsASizeThatDoesNotMatchTheConfiguration) {
  ToolsFixture fixture;
  fs::path manifest = fixture.WriteRichProduct(2);
  BuildPlan plan = ReadManifest(manifest);
  plan.Config.FileItems()[0].Size += 1;  // what a builder bug would store
  fs::path setup = fixture.Root() / "setup.exe";
  PackageContent content = EncodePackage(ReadManifest(manifest), fixture.Images());
  // Swapped in after encoding; the other parts of `content` still describe the true size.
  content.Config = plan.Config.WriteStream();
  Bytes bytes = WriteSelfContained(fixture.Images().Stub, content);
  WriteWholeFile(setup, bytes.data(), bytes.size());

  bool sound = true;
  std::string report = RunTest(setup, sound);
  EXPECT_FALSE(sound);
  EXPECT_NE(report.find("app.exe: the configuration says"), std::string::npos) << report;
}

// The container is written to disk bare, with no program in front of it, and PackageFile must
// still recognise it.
TEST(PackageOpen, ARawMediaResourceContainerReadsLikeTheProgram) {
  ToolsFixture fixture;
  fs::path manifest = fixture.WriteRichProduct(1);
  PackageContent content = EncodePackage(ReadManifest(manifest), fixture.Images());
  Bytes resource = WriteResourceContainer(content);
  fs::path file = fixture.Root() / "media.bin";
  WriteWholeFile(file, resource.data(), resource.size());
  PackageFile package(file);
  // Reading the configuration and writing it again must give the identical bytes, so no field may
  // be lost or normalised on the way.
  EXPECT_EQ(package.Config().WriteStream(), content.Config);
  std::ostringstream out;
  EXPECT_TRUE(TestPackage(package, out)) << out.str();
}

TEST(PackageOpen, ANonPackageIsRefusedWithAMessage) {
  ToolsFixture fixture;
  fs::path file = fixture.WriteFile("zero.bin", std::string(200, '\0'));
  // The braces matter: as a statement, `PackageFile(file);` would declare a new variable called
  // `file` instead of opening the path.
  EXPECT_THROW(PackageFile{file}, FormatError);
  EXPECT_THROW(PackageFile{fixture.Root() / "missing.exe"}, std::runtime_error);
}

// Encodes and decodes the data before printing, so the printed values have been through the file
// format. The flags 0x0104 are 256 + 4 = 260: two set bits, shown as two names in the text and as
// the plain number 260 in the JSON.
TEST(UninstallLog, PrintsEveryEntry) {
  UninstallData data;
  data.Header.ProductName = "演示";
  data.Header.ProductGuid = "9B6C12F9-BD45-595E-9AE9-9E75B2417EED";
  data.FileEntries = {{"C:\\Program Files\\演示", kUnsFolder, 0}, {"C:\\Program Files\\演示\\a \"b\".exe", kUnsFile, 0x0104}};
  data.RegistryEntries = {{"我的电脑\\HKEY_CURRENT_USER\\Software\\Demo", "Path"}};
  std::vector<std::uint8_t> file = EncodeUninstallFile(data);
  UninstallData read = DecodeUninstallFile(file.data(), file.size());

  std::ostringstream text, json;
  PrintUninstallLog(read, text);
  PrintUninstallLogJson(read, json);
  // The line break directly after the path is part of the check: an entry with flags 0 gets no
  // flag list.
  EXPECT_NE(text.str().find(Utf8(u8"folder C:\\Program Files\\演示\n")), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("[overwrite,read_only]"), std::string::npos) << text.str();
  // In the JSON each backslash of the path is doubled and each quote gets a backslash in front, so
  // the name `a "b".exe` stays one string.
  EXPECT_NE(json.str().find(Utf8(u8"{\"path\": \"C:\\\\Program Files\\\\演示\\\\a \\\"b\\\".exe\", \"kind\": \"file\", \"flags\": 260}")),
            std::string::npos) << json.str();
  EXPECT_NE(json.str().find(Utf8(u8"\"value\": \"Path\"")), std::string::npos) << json.str();
}

}  // namespace
}  // namespace anz::tools::test
