// setup-build finds the runtime from its own place: beside itself in
// runtime/ (the Windows archive), in ../share/anzhuang/runtime (an installed
// tree), then in the build tree's 32-bit output; the x64 runtime in
// runtime-x64 at the first two places and in the x86-64 build's output.
#include <gtest/gtest.h>

#include "ToolsFixture.h"
#include "build/RuntimeFolder.h"

namespace anz::tools::test {
namespace {

struct LayoutCase {
  const char* name;
  Architecture arch;
  std::vector<const char*> runtimes;  // folders below Root() holding a Setup.exe
  const char* tool;                   // the tool's folder below Root()
  const char* expected;               // the folder found, "" for none
};

TEST(RuntimeFolder, EachLayoutFindsItsOwnRuntimeInOrder) {
  // Would catch an installed builder picking a build tree's runtime (or
  // none), or the archive's own runtime being passed over.
  // Would also catch an x64 build taking the 32-bit runtime that lies
  // beside the x64 one (or the other way round).
  const Architecture x86 = Architecture::X86, x64 = Architecture::X64;
  const LayoutCase cases[] = {
      {"installed tree", x86, {"usr/share/anzhuang/runtime"}, "usr/bin", "usr/share/anzhuang/runtime"},
      {"Windows archive", x86, {"anzhuang/runtime"}, "anzhuang", "anzhuang/runtime"},
      {"build tree", x86, {"build/win32/bin"}, "build/native/bin", "build/win32/bin"},
      {"archive before installed tree", x86, {"p/bin/runtime", "p/share/anzhuang/runtime"}, "p/bin", "p/bin/runtime"},
      {"installed before build tree", x86, {"b/share/anzhuang/runtime", "win32/bin"}, "b/bin", "b/share/anzhuang/runtime"},
      {"nothing", x86, {}, "lonely/bin", ""},
      {"x64: installed tree", x64, {"usr/share/anzhuang/runtime", "usr/share/anzhuang/runtime-x64"}, "usr/bin",
       "usr/share/anzhuang/runtime-x64"},
      {"x64: Windows archive", x64, {"anzhuang/runtime", "anzhuang/runtime-x64"}, "anzhuang", "anzhuang/runtime-x64"},
      {"x64: build tree", x64, {"build/win32/bin", "build/win64/bin"}, "build/native/bin", "build/win64/bin"},
      {"x64: archive before installed tree", x64, {"p/bin/runtime-x64", "p/share/anzhuang/runtime-x64"}, "p/bin",
       "p/bin/runtime-x64"},
      {"x64: only the x86 runtimes", x64, {"q/bin/runtime", "q/share/anzhuang/runtime", "win32/bin"}, "q/bin", ""},
      {"x86: only the x64 runtimes", x86, {"r/bin/runtime-x64", "r/share/anzhuang/runtime-x64", "win64/bin"}, "r/bin",
       ""},
  };
  for (const LayoutCase& c : cases) {
    ToolsFixture fixture;
    for (const char* folder : c.runtimes) fixture.WriteFile(std::string(folder) + "/Setup.exe", "MZ");
    fs::create_directories(fixture.Root() / c.tool);
    std::optional<fs::path> found = FindRuntimeFolder(fixture.Root() / c.tool, c.arch);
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
