// setup-inspect on packages built by others: people vet a setup they did
// not build with it, so nothing in the package may write outside the output
// folder, steer the terminal or add keys to the installer manifest.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "ToolsFixture.h"
#include "common/Utf8Text.h"
#include "config/SettingNames.h"
#include "inspect/ExtractLayout.h"
#include "inspect/InspectCommands.h"
#include "inspect/InstallerManifest.h"
#include "inspect/PackageFile.h"
#include "inspect/UninstallLog.h"
#include "text/Encoding.h"

namespace anz::tools::test {
namespace {

// Every regular file below `folder`, as paths relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.insert(PathToUtf8(fs::relative(entry.path(), folder)));
  return files;
}

// A setup of `count` one-line files, with the configuration changed by
// `change` after the manifest is read: what a builder of our own would
// refuse to write.
fs::path HostileSetup(const ToolsFixture& fixture, int count, const std::function<void(TCompileInfo&)>& change) {
  std::string manifest = "[product]\nname = \"hostile\"\nversion = \"1.0\"\n";
  for (int i = 0; i < count; ++i) {
    fixture.WriteFile("product/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
    manifest += "[[files]]\nsource = \"f" + std::to_string(i) + ".txt\"\ndest = 'x'\n";
  }
  const fs::path path = fixture.WriteManifest(manifest);
  BuildPlan plan = ReadManifest(path);
  change(plan.Config);
  PackageContent content = EncodePackage(ReadManifest(path), fixture.Images());
  content.Config = plan.Config.WriteStream();
  const Bytes bytes = WriteSelfContained(fixture.Images().Stub, content);
  const fs::path setup = fixture.Root() / "hostile.exe";
  WriteWholeFile(setup, bytes.data(), bytes.size());
  return setup;
}

struct Escape {
  const char* name;
  std::uint8_t kind;
  std::string folder;  // GBK
  std::string path;    // the builder-side path, GBK
  std::string expected;
};

TEST(HostileExtract, EveryPathStaysBelowTheOutputFolder) {
  ToolsFixture fixture;
  const std::string root = PathToUtf8(fixture.Root());
  const std::string rootRelative = root.substr(root.find_first_not_of('/'));
  const Escape cases[] = {
      {"slashes climb", kProductFile, "x/../../..", "C:\\b\\a0.txt", "x/a0.txt"},
      {"absolute Unix path", kProductFile, root + "/abs", "C:\\b\\a1.txt", rootRelative + "/abs/a1.txt"},
      {"drive", kProductFile, "C:\\Windows", "C:\\b\\a2.txt", "C_/Windows/a2.txt"},
      {"backslashes climb", kProductFile, "..\\..\\up", "C:\\b\\a3.txt", "up/a3.txt"},
      {"dots and blanks", kProductFile, "a\\. .\\b .", "C:\\b\\a4.txt", "a/b/a4.txt"},
      {"device names", kProductFile, "con\\aux.txt", "C:\\b\\lpt1", "_con/_aux.txt/_lpt1"},
      {"a file named ..", kProductFile, "y", "C:\\b\\..", "y/file6"},
      {"component folder ..", kComponentFile, "", "C:\\..\\..\\evil.exe", "_support/evil.exe"},
      {"UNC folder item", kProductFolder, "\\\\server\\share\\..\\..", "", "server/share"},
  };
  const int count = static_cast<int>(std::size(cases));
  const fs::path setup = HostileSetup(fixture, count, [&](TCompileInfo& config) {
    for (int i = 0; i < count; ++i) {
      TCOMPILE_FILE_DATA& item = config.FileItems()[static_cast<std::size_t>(i)];
      item.Kind = cases[i].kind;
      item.Folder = cases[i].folder;
      item.Path = cases[i].path;
      if (item.Kind == kProductFolder) item.Size = -1;
    }
  });
  const std::set<std::string> before = FilesBelow(fixture.Root());
  const fs::path out = fixture.Root() / "deep/er/out";
  PackageFile package(setup);
  std::ostringstream listing;
  ExtractPackage(package, out, listing);

  const std::vector<std::string> layout = ExtractLayout(package.Config());
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(layout[static_cast<std::size_t>(i)], cases[i].expected) << cases[i].name;
    const fs::path written = out / PathFromUtf8(cases[i].expected);
    if (cases[i].kind == kProductFolder) EXPECT_TRUE(fs::is_directory(written)) << cases[i].name;
    else EXPECT_EQ(ReadBytes(written), "file " + std::to_string(i)) << cases[i].name;
  }
  // Nothing new anywhere but below the output folder.
  for (const std::string& file : FilesBelow(fixture.Root()))
    EXPECT_TRUE(before.contains(file) || file.starts_with("deep/er/out/")) << file;
  EXPECT_FALSE(fs::exists(fixture.Root() / "abs"));
}

// A product name with escape sequences retitles or clears the terminal of
// whoever lists the setup; a newline in a name makes lines of its own.
TEST(HostileList, ControlCharactersArePrintedAsQuestionMarks) {
  ToolsFixture fixture;
  const std::string name = "a\x1b]0;title\x07" "b\x1b[2J\nfiles:\rc\x7f" "d\te";
  const fs::path setup = HostileSetup(fixture, 1, [&](TCompileInfo& config) {
    config.SetValue(setting::kGeneral, setting::kProductName, name);
    config.FileItems()[0].Folder = "x\nregistry:\x1b[31m";
    config.SetProductGuid("guid\x1b[8m");
  });
  ASSERT_EQ(PackageFile(setup).Config().GetProductName(), name) << "the fixture did not set the product name";
  std::ostringstream out;
  ListPackage(PackageFile(setup), out);
  const std::string text = out.str();
  EXPECT_NE(text.find("product: a?]0;title?b?[2J?files:?c?d\te"), std::string::npos) << text;
  EXPECT_NE(text.find("x?registry:?[31m\\f0.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("guid guid?[8m"), std::string::npos) << text;
  for (char c : text)
    EXPECT_TRUE(c == '\n' || c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
        << "control byte " << int(c) << " in:\n" << text;
}

// The uninstall data file names what the setup installed; its texts are
// printed the same way.
TEST(HostileList, TheUninstallLogPrintsNoControlCharacter) {
  UninstallData data;
  data.Header.ProductName = "name\x1b]0;x\x07";
  data.FileEntries = {{"C:\\a\nfolder C:\\b\r", kUnsFile, 0}};
  data.RegistryEntries = {{"HKEY_CURRENT_USER\\x\x1b[2J", "v\x7f"}};
  std::ostringstream out;
  PrintUninstallLog(data, out);
  EXPECT_EQ(out.str(),
            "product: name?]0;x?  guid \nfiles and folders (1):\n  file   C:\\a?folder C:\\b?\n"
            "registry entries (1):\n  HKEY_CURRENT_USER\\x?[2J  v?\n");
}

TEST(PrintableText, ReplacesEveryControlButTab) {
  const struct {
    std::string in, out;
  } cases[] = {
      {Utf8(u8"plain 中文"), Utf8(u8"plain 中文")},
      {"tab\tkept", "tab\tkept"},
      {"\x1b[2J\r\n\x07\x7f", "?[2J????"},
      {"C1 \xc2\x9b" "2J \xc2\x85 \xc2\x80", "C1 ?2J ? ?"},       // U+009B (CSI), U+0085, U+0080
      {"NBSP \xc2\xa0 stays", "NBSP \xc2\xa0 stays"},
      {"lone \x9b byte", "lone \xef\xbf\xbd byte"},            // invalid: U+FFFD, not a raw CSI
      {"overlong \xc0\x9b", "overlong \xef\xbf\xbd\xef\xbf\xbd"},
      {"cut \xe4\xb8", "cut \xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.in;
}

// A setup's file name with a newline added top-level keys to the manifest.
TEST(HostileManifest, PackageTextCannotAddKeys) {
  ToolsFixture fixture;
  const fs::path setup = HostileSetup(fixture, 1, [&](TCompileInfo& config) {
    config.SetValue(setting::kGeneral, setting::kProductName, "n\"\\\nInstallerType: msi");
    config.SetValue(setting::kGeneral, setting::kProductVersion, "1.0\n# x: y");
  });
  const std::string text =
      InstallerManifest(PackageFile(setup).Config(), {"set\rup\nPackageIdentifier: evil.exe", "", ""});
  std::istringstream in(text);
  std::map<std::string, int> keys;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ' ' || line[0] == '#') continue;
    keys[line.substr(0, line.find(':'))]++;
  }
  EXPECT_EQ(keys["PackageIdentifier"], 1) << text;
  EXPECT_EQ(keys["InstallerType"], 1) << text;
  EXPECT_NE(text.find("# Installer manifest for \"set\\x0Dup\\x0APackageIdentifier: evil.exe\""), std::string::npos)
      << text;
  std::set<std::string> names;
  for (const auto& [key, times] : keys) names.insert(key);
  const std::set<std::string> expected = {"PackageIdentifier", "PackageVersion", "InstallerLocale", "InstallerType",
                                          "InstallModes", "InstallerSuccessCodes", "ExpectedReturnCodes",
                                          "UpgradeBehavior", "Installers", "ManifestType", "ManifestVersion"};
  EXPECT_EQ(names, expected) << text;
}

}  // namespace
}  // namespace anz::tools::test
