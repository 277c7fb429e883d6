// The install log's first lines and the name of a log asked for without
// one: what an administrator reads to know which setup ran where and how.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/LogHeader.h"

namespace anz {
namespace {

// Elevated has three states: 1, 0 and -1 for a system that cannot tell, so -1 must not be read as
// a plain true. The path is non-ASCII and the command line keeps its own quotes, and both must
// come out exactly as they went in.
TEST(LogHeader, RunLinesNameProgramCommandLineWindowsAndElevation) {
  RunFacts facts;
  facts.Program = "Setup 0.1.0";
  facts.Path = "C:\\下载\\setup.exe";
  facts.CommandLine = "\"C:\\下载\\setup.exe\" /S /LOG";
  facts.WindowsMajor = 6;
  facts.WindowsMinor = 1;
  facts.WindowsBuild = 7601;
  facts.ServicePack = "Service Pack 1";
  struct Case {
    const char* fault;
    int elevated;
    const char* windows;
  };
  const Case cases[] = {
      {"an elevated run must say so", 1, "Windows 6.1.7601 Service Pack 1, elevated"},
      {"a run without rights must not pass for elevated", 0, "Windows 6.1.7601 Service Pack 1, not elevated"},
      {"before Windows 6 the system cannot tell", -1, "Windows 6.1.7601 Service Pack 1, elevation unknown"},
  };
  // The same facts serve each case and only Elevated changes. Comparing whole vectors fixes the
  // number and order of the lines as well as their text.
  for (const Case& c : cases) {
    facts.Elevated = c.elevated;
    const std::vector<std::string> expected = {"Setup 0.1.0: C:\\下载\\setup.exe",
                                               "command line: \"C:\\下载\\setup.exe\" /S /LOG", c.windows};
    EXPECT_EQ(expected, RunHeaderLines(facts)) << c.fault;
  }
  // The blank before the service pack belongs to it: with the text cleared, the comma follows 7601
  // directly. Index 2 is the Windows line, after the program and the command line.
  facts.ServicePack.clear();
  facts.Elevated = 0;
  EXPECT_EQ("Windows 6.1.7601, not elevated", RunHeaderLines(facts)[2]) << "no blank without a service pack";
}

// The fields are passed by position, so their order here must match the struct's: name, version,
// GUID, scope, folder.
TEST(LogHeader, ProductLinesNameScopeAndFolder) {
  const std::vector<std::string> expected = {"product: 演示 1.0, GUID 0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
                                             "scope: user", "install folder: C:\\Users\\a\\AppData\\Local\\Programs\\演示"};
  EXPECT_EQ(expected, ProductHeaderLines({"演示", "1.0", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "user",
                                          "C:\\Users\\a\\AppData\\Local\\Programs\\演示"}));
}

TEST(NumberedLogName, TableOfProducts) {
  const LogTime date{2026, 3, 7};
  struct Case {
    const char* fault;
    const char* product;
    const char* kind;
    int number;
    const char* expected;
  };
  // Three digits are a minimum width: 12 gives #012, while 1234 stays whole. Month and day are
  // padded to two, so 3 and 7 give 03-07. In the fourth case ten forbidden characters, the tab
  // included, become ten underscores, one for one, and the letters between them stay.
  const Case cases[] = {
      {"the plain form", "安装演示", "Setup", 1, "安装演示 Setup Log 2026-03-07 #001.txt"},
      {"the uninstaller's own kind", "安装演示", "Uninstall", 12, "安装演示 Uninstall Log 2026-03-07 #012.txt"},
      {"a number past three digits is not cut", "A", "Setup", 1234, "A Setup Log 2026-03-07 #1234.txt"},
      {"characters no file name may hold", "a\\b/c:d*e?f\"g<h>i|j\tk", "Setup", 2,
       "a_b_c_d_e_f_g_h_i_j_k Setup Log 2026-03-07 #002.txt"},
      {"a GBK trail byte 0x5C is part of its character", "乗乗", "Setup", 3,
       "乗乗 Setup Log 2026-03-07 #003.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, NumberedLogName(c.product, c.kind, date, c.number)) << c.fault;
}

// The name taken once every number is: the same stem, so that it sorts and
// reads with the numbered ones, with the tag whole in the number's place.
TEST(TaggedLogName, KeepsTheStemAndPutsTheTagWhereTheNumberGoes) {
  const LogTime date{2026, 3, 7};
  EXPECT_EQ("安装演示 Setup Log 2026-03-07 #0F8FAD5B-D9CB-469F-A165-70867728950E.txt",
            TaggedLogName("安装演示", "Setup", date, "0F8FAD5B-D9CB-469F-A165-70867728950E"));
  // The one-letter tag shows that a tag is neither padded to three digits nor required to look
  // like a GUID.
  EXPECT_EQ("a_b Uninstall Log 2026-03-07 #x.txt", TaggedLogName("a:b", "Uninstall", date, "x"))
      << "the product's characters are cleaned as in a numbered name";
}

}  // namespace
}  // namespace anz
