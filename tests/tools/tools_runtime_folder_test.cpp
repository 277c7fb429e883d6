// setup-build finds the runtime from its own place: beside itself in
// runtime/ (the Windows archive), in ../share/anzhuang/runtime (an installed
// tree), then in the build tree's 32-bit output.
#include <gtest/gtest.h>

#include "ToolsFixture.h"
#include "build/RuntimeFolder.h"

namespace anz::tools::test {
namespace {

struct LayoutCase {
  const char* name;
  std::vector<const char*> runtimes;  // folders below Root() holding a Setup.exe
  const char* tool;                   // the tool's folder below Root()
  const char* expected;               // the folder found, "" for none
};

TEST(RuntimeFolder, EachLayoutFindsItsOwnRuntimeInOrder) {
  // Would catch an installed builder picking a build tree's runtime (or
  // none), or the archive's own runtime being passed over.
  const LayoutCase cases[] = {
      {"installed tree", {"usr/share/anzhuang/runtime"}, "usr/bin", "usr/share/anzhuang/runtime"},
      {"Windows archive", {"anzhuang/runtime"}, "anzhuang", "anzhuang/runtime"},
      {"build tree", {"build/win32/bin"}, "build/native/bin", "build/win32/bin"},
      {"archive before installed tree", {"p/bin/runtime", "p/share/anzhuang/runtime"}, "p/bin", "p/bin/runtime"},
      {"installed before build tree", {"b/share/anzhuang/runtime", "win32/bin"}, "b/bin", "b/share/anzhuang/runtime"},
      {"nothing", {}, "lonely/bin", ""},
  };
  for (const LayoutCase& c : cases) {
    ToolsFixture fixture;
    for (const char* folder : c.runtimes) fixture.WriteFile(std::string(folder) + "/Setup.exe", "MZ");
    fs::create_directories(fixture.Root() / c.tool);
    std::optional<fs::path> found = FindRuntimeFolder(fixture.Root() / c.tool);
    if (*c.expected == 0) {
      EXPECT_FALSE(found.has_value()) << c.name << ": found " << found->string();
      continue;
    }
    ASSERT_TRUE(found.has_value()) << c.name;
    EXPECT_EQ(*found, (fixture.Root() / c.expected).lexically_normal()) << c.name;
  }
}

TEST(RuntimeFolder, AFolderWithoutSetupExeIsPassedOver) {
  // Would catch a stray runtime/ folder (holding only DLLs) hiding the
  // installed runtime.
  ToolsFixture fixture;
  fixture.WriteFile("usr/bin/runtime/codec.dll", "MZ");
  fixture.WriteFile("usr/share/anzhuang/runtime/Setup.exe", "MZ");
  std::optional<fs::path> found = FindRuntimeFolder(fixture.Root() / "usr/bin");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, (fixture.Root() / "usr/share/anzhuang/runtime").lexically_normal());
}

}  // namespace
}  // namespace anz::tools::test
