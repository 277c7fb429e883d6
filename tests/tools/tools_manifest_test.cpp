// `setup-inspect manifest`: the installer manifest a package manager reads.
// A wrong switch, a missing success code or a product code that is not the
// Uninstall key's name makes a deployment fail or report wrongly.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "ToolsFixture.h"
#include "common/HostPaths.h"
#include "common/Sha256.h"
#include "inspect/InstallerManifest.h"
#include "inspect/PackageFile.h"
#include "text/Encoding.h"

namespace anz::tools::test {
namespace {

// The lines of the YAML text, trimmed of their leading blanks.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::size_t start = line.find_first_not_of(' ');
    lines.push_back(start == std::string::npos ? "" : line.substr(start));
  }
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const std::string& line : lines)
    if (line == wanted) return true;
  return false;
}

// A line (not a comment) that begins with `key`.
bool HasKey(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines)
    if (line.rfind(key, 0) == 0) return true;
  return false;
}

TEST(InstallerManifest, SwitchesCodesAndProductCodeOfABuiltSetup) {
  ToolsFixture fixture;
  fs::path manifest = fixture.WriteRichProduct(1);
  fs::path setup = fixture.Root() / "setup.exe";
  fixture.Build(manifest, setup);
  PackageFile package(setup);
  const std::string sha = Sha256OfFile(setup);
  const std::string text = InstallerManifest(package.Config(), {"setup.exe", sha, "https://example.com/s.exe"});
  const std::vector<std::string> lines = Lines(text);
  const std::string guid = GbkToUtf8(package.Config().ProductGuid());
  ASSERT_EQ(guid.size(), 36u);
  const std::string expected[] = {
      "InstallerType: exe",
      "Scope: machine",
      "Silent: /S",
      "SilentWithProgress: /P",
      "InstallLocation: /D=<INSTALLPATH>",
      "Log: /LOG=<LOGPATH>",
      "- 3010",
      "- 1641",
      "UpgradeBehavior: install",
      "ProductCode: \"" + guid + "\"",
      "- DisplayName: " + YamlQuoted(Utf8(u8"演示产品1.0")),
      "Publisher: " + YamlQuoted(Utf8(u8"安装工作室")),
      "DisplayVersion: \"1.0\"",
      "PackageVersion: \"1.0\"",
      "PackageIdentifier: " + YamlQuoted(Utf8(u8"安装工作室.演示产品")),
      "InstallerUrl: \"https://example.com/s.exe\"",
      "InstallerSha256: " + sha,
      "ManifestType: installer",
  };
  for (const std::string& line : expected) EXPECT_TRUE(HasLine(lines, line)) << line << "\n" << text;
  // Every return code the setup can end with that the schema has a word
  // for is declared; 2 has none ("installFailed" made the package manager
  // reject the manifest) and is a failure to it anyway.
  for (const char* code : {"1", "3010", "1641"})
    EXPECT_TRUE(HasLine(lines, std::string("- InstallerReturnCode: ") + code)) << code;
  EXPECT_FALSE(HasLine(lines, "- InstallerReturnCode: 2")) << text;
  EXPECT_EQ(text.find("installFailed"), std::string::npos) << text;
}

TEST(InstallerManifest, WithoutUninstallerNoProductCodeIsClaimed) {
  // A product code names an Uninstall key; a setup without uninstaller
  // writes none, and a manifest claiming one would make the package manager
  // wait for an entry that never comes.
  ToolsFixture fixture;
  fs::path manifest = fixture.WriteManifest(Utf8(u8R"([product]
name = "无卸载"
version = "2.0"

[[files]]
source = "a.txt"
dest = '操作系统\默认安装文件夹'
)"));
  fixture.WriteFile("product/a.txt", "a");
  fs::path setup = fixture.Root() / "setup.exe";
  fixture.Build(manifest, setup);
  PackageFile package(setup);
  const std::string text = InstallerManifest(package.Config(), {"setup.exe", "", ""});
  const std::vector<std::string> lines = Lines(text);
  EXPECT_FALSE(HasKey(lines, "ProductCode:")) << text;
  EXPECT_FALSE(HasKey(lines, "InstallerSha256:")) << text;
  EXPECT_FALSE(HasKey(lines, "InstallerUrl:")) << text;
  EXPECT_TRUE(HasKey(lines, "# InstallerUrl:")) << text;
  EXPECT_TRUE(HasLine(lines, "Silent: /S"));
}

TEST(InstallerManifest, QuotingAndIdentifiers) {
  EXPECT_EQ(YamlQuoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(YamlQuoted("x\ny"), "\"x\\x0Ay\"");
  EXPECT_EQ(YamlQuoted(": # not a comment"), "\": # not a comment\"");
  EXPECT_EQ(PackageIdentifier("My Company Ltd.", "App: 2/3"), "MyCompanyLtd.App23");
  EXPECT_EQ(PackageIdentifier("", "..."), "Vendor.Product");
  // What YAML does not print, or a YAML 1.1 reader takes for a line break:
  // DEL, NEL, the line and paragraph separators, the byte-order mark;
  // invalid UTF-8 as U+FFFD.
  EXPECT_EQ(YamlQuoted("x\x7f"), "\"x\\x7F\"");
  EXPECT_EQ(YamlQuoted("\xc2\x85|\xe2\x80\xa8|\xe2\x80\xa9|\xef\xbb\xbf"), "\"\\x85|\\u2028|\\u2029|\\uFEFF\"");
  EXPECT_EQ(YamlQuoted("bad \xff"), "\"bad \xef\xbf\xbd\"");
  EXPECT_EQ(YamlQuoted(Utf8(u8"演示 ok")), Utf8(u8"\"演示 ok\""));
  // The schema's pattern: no blank of any kind, at most 32 characters a part.
  EXPECT_EQ(PackageIdentifier(Utf8(u8"北京　公司"), "a\tb\x1b"), Utf8(u8"北京公司.ab"));
  EXPECT_EQ(PackageIdentifier(std::string(40, 'p'), Utf8(u8"很长的名字很长的名字很长的名字很长的名字很长的名字很长的名字很长的名字")),
            std::string(32, 'p') + "." + Utf8(u8"很长的名字很长的名字很长的名字很长的名字很长的名字很长的名字很长"));
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
  EXPECT_EQ(Sha256Hex("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  // 56 bytes: the padding needs a second block.
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1");
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
            "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0");
}

}  // namespace
}  // namespace anz::tools::test
