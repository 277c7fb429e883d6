// An x86 setup carries i386 programs only, an x64 setup x86-64 programs
// only: the builder refuses any other, naming the file, and the inspector
// names a package's architecture and reports a mixed one.
#include <gtest/gtest.h>

#include <sstream>

#include "ToolsFixture.h"
#include "common/ProgramArchitecture.h"
#include "inspect/InspectCommands.h"
#include "inspect/ManifestDump.h"
#include "inspect/PackageArchitecture.h"
#include "inspect/PackageFile.h"

namespace anz::tools::test {
namespace {

constexpr std::uint16_t kMachineArm64 = 0xAA64;

// TinyProgram declaring another machine type.
Bytes ProgramFor(std::uint16_t machine) {
  Bytes program = TinyProgram();
  const std::size_t header = program[0x3C] | program[0x3D] << 8;
  program[header + 4] = static_cast<std::uint8_t>(machine);
  program[header + 5] = static_cast<std::uint8_t>(machine >> 8);
  return program;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A runtime folder whose five programs declare `machine`, one of them
// (`odd`, a file name; empty for none) `oddMachine`.
fs::path WriteRuntime(const ToolsFixture& fixture, const std::string& folder, std::uint16_t machine,
                      const std::string& odd = "", std::uint16_t oddMachine = 0) {
  for (const char* name : {"Setup.exe", "unpack.dll", "codec.dll", "music.dll", "Uninstall.exe"})
    fixture.WriteFile(folder + "/" + name, Text(ProgramFor(name == odd ? oddMachine : machine)));
  return fixture.Root() / folder;
}

struct MixedCase {
  Architecture arch;
  const char* odd;          // the file of the other machine type
  std::uint16_t oddMachine;
};

TEST(BuilderArchitecture, AProgramOfAnotherMachineTypeIsRefusedByName) {
  // Would catch a setup carrying a helper library that cannot load into it,
  // or an uninstaller that removes from the other registry view, for each
  // of the five programs and both architectures.
  const MixedCase cases[] = {
      {Architecture::X86, "Setup.exe", kMachineAmd64},    {Architecture::X86, "unpack.dll", kMachineAmd64},
      {Architecture::X86, "codec.dll", kMachineAmd64},    {Architecture::X86, "music.dll", kMachineAmd64},
      {Architecture::X86, "Uninstall.exe", kMachineAmd64}, {Architecture::X64, "Setup.exe", kMachineI386},
      {Architecture::X64, "unpack.dll", kMachineI386},    {Architecture::X64, "codec.dll", kMachineI386},
      {Architecture::X64, "music.dll", kMachineI386},     {Architecture::X64, "Uninstall.exe", kMachineI386},
      {Architecture::X64, "Setup.exe", kMachineArm64},    {Architecture::X86, "Uninstall.exe", kMachineArm64},
  };
  for (const MixedCase& c : cases) {
    ToolsFixture fixture;
    const std::string label = std::string(ArchitectureName(c.arch)) + " setup, " + c.odd + " " + MachineName(c.oddMachine);
    const fs::path runtime = WriteRuntime(fixture, "mixed", MachineOf(c.arch), c.odd, c.oddMachine);
    try {
      LoadRuntimeImages(runtime / "Setup.exe", runtime, runtime / "Uninstall.exe", c.arch);
      ADD_FAILURE() << label << ": accepted";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(PathToUtf8(runtime / c.odd)), std::string::npos) << label << ": " << message;
      EXPECT_NE(message.find(MachineName(c.oddMachine)), std::string::npos) << label << ": " << message;
      EXPECT_NE(message.find(MachineName(MachineOf(c.arch))), std::string::npos) << label << ": " << message;
    }
  }
}

TEST(BuilderArchitecture, ARuntimeOfTheSetupsMachineTypeIsTaken) {
  // Would catch the check refusing the right runtime, or the default
  // architecture no longer being x86.
  ToolsFixture fixture;
  const fs::path x86 = WriteRuntime(fixture, "x86", kMachineI386);
  const fs::path x64 = WriteRuntime(fixture, "x64", kMachineAmd64);
  EXPECT_EQ(LoadRuntimeImages(x86 / "Setup.exe", x86, x86 / "Uninstall.exe").Uninstaller,
            ProgramFor(kMachineI386));
  EXPECT_EQ(LoadRuntimeImages(x64 / "Setup.exe", x64, x64 / "Uninstall.exe", Architecture::X64).Stub,
            ProgramFor(kMachineAmd64));
  EXPECT_THROW(LoadRuntimeImages(x64 / "Setup.exe", x64, {}), std::runtime_error);
}

TEST(BuilderArchitecture, TheManifestChoosesTheArchitecture) {
  // Would catch build.arch being ignored or a manifest without it not
  // giving the 32-bit setup it always gave.
  ToolsFixture fixture;
  EXPECT_EQ(ReadManifest(fixture.WriteManifest("[product]\nname = \"a\"\n")).Arch, Architecture::X86);
  EXPECT_EQ(ReadManifest(fixture.WriteManifest("[build]\narch = \"x64\"\n")).Arch, Architecture::X64);
  EXPECT_EQ(ReadManifest(fixture.WriteManifest("[build]\narch = \"x86\"\n")).Arch, Architecture::X86);
}

struct ChoiceCase {
  const char* name;
  const char* option;   // --arch, "" for none
  const char* manifest;  // the [build] table's lines
  const char* stub;     // the --stub given: "", "x86", "x64", "none" (no PE program)
  Architecture expected;
};

TEST(BuilderArchitecture, TheOptionThenTheManifestThenTheNamedStubChoose) {
  // Would catch --arch not overriding the manifest, the manifest's choice
  // taken from the stub instead (its stub then refused, as it should be),
  // or a --stub of the x86-64 build no longer giving an x64 setup when
  // nothing else chooses.
  const Architecture x86 = Architecture::X86, x64 = Architecture::X64;
  const ChoiceCase cases[] = {
      {"nothing chooses", "", "", "", x86},
      {"the option", "x64", "", "", x64},
      {"the option over the manifest", "x86", "arch = \"x64\"\n", "", x86},
      {"the manifest", "", "arch = \"x64\"\n", "", x64},
      {"the manifest over the stub", "", "arch = \"x86\"\n", "x64", x86},
      {"the option over the stub", "x86", "", "x64", x86},
      {"the stub alone", "", "", "x64", x64},
      {"an i386 stub alone", "", "", "x86", x86},
      {"a stub without PE headers", "", "", "none", x86},
  };
  for (const ChoiceCase& c : cases) {
    ToolsFixture fixture;
    const BuildPlan plan = ReadManifest(fixture.WriteManifest(std::string("[build]\n") + c.manifest));
    fs::path stub;
    if (std::string(c.stub) == "x86") stub = fixture.WriteFile("stub.exe", Text(ProgramFor(kMachineI386)));
    if (std::string(c.stub) == "x64") stub = fixture.WriteFile("stub.exe", Text(ProgramFor(kMachineAmd64)));
    if (std::string(c.stub) == "none") stub = fixture.WriteFile("stub.exe", "MZ no PE header");
    EXPECT_EQ(ChooseArchitecture(plan, c.option, stub), c.expected) << c.name;
  }
}

TEST(InspectArchitecture, ListAndTestNameItAndTestFailsAMixedRuntime) {
  // Would catch an x64 setup listed as x86 (the manifest's Architecture
  // comes from the same reading) and a package whose uninstaller is of the
  // other machine type passing the test.
  ToolsFixture fixture;
  const fs::path manifest = fixture.WriteRichProduct(1);
  const BuildPlan plan = ReadManifest(manifest);
  const fs::path x64 = WriteRuntime(fixture, "x64", kMachineAmd64);
  WriteSetup(plan, LoadRuntimeImages(x64 / "Setup.exe", x64, x64 / "Uninstall.exe", Architecture::X64),
             fixture.Root() / "x64-setup.exe");
  {
    PackageFile package(fixture.Root() / "x64-setup.exe");
    EXPECT_EQ(ReadPackageArchitecture(package).Arch, Architecture::X64);
    std::ostringstream list, test;
    ListPackage(package, list);
    EXPECT_NE(list.str().find("architecture: x64 (x86-64: the setup program, unpack.dll, codec.dll, music.dll, "
                              "the uninstall program)"),
              std::string::npos)
        << list.str();
    EXPECT_TRUE(TestPackage(package, test)) << test.str();
    EXPECT_NE(test.str().find("architecture: x64"), std::string::npos) << test.str();
    // Would catch a dumped manifest that rebuilds the product as x86.
    const std::string dumped = DumpManifest(package.Config(), package.Mode(), *ReadPackageArchitecture(package).Arch);
    std::ostringstream extracted;
    ExtractPackage(package, fixture.Root() / "dumped", extracted);
    const fs::path rebuilt = fixture.WriteFile("dumped/setup.toml", dumped);
    EXPECT_EQ(ReadManifest(rebuilt).Arch, Architecture::X64) << dumped;
    EXPECT_EQ(DumpManifest(package.Config(), package.Mode()).find("\narch = "), std::string::npos);
  }

  // Put together past the builder's check, as an older or hand-made
  // builder could.
  RuntimeImages mixed = LoadRuntimeImages(x64 / "Setup.exe", x64, {}, Architecture::X64);
  mixed.Uninstaller = ProgramFor(kMachineI386);
  WriteSetup(plan, mixed, fixture.Root() / "mixed-setup.exe");
  PackageFile package(fixture.Root() / "mixed-setup.exe");
  std::ostringstream test;
  EXPECT_FALSE(TestPackage(package, test));
  EXPECT_NE(test.str().find("FAIL mixed runtime: the uninstall program is built for i386, the setup program for x86-64"),
            std::string::npos)
      << test.str();
}

TEST(InspectArchitecture, WithoutASetupProgramTheHelperLibrariesTell) {
  // Would catch a media folder without its Setup.exe (or a bare container)
  // reported as of no architecture while its libraries declare one.
  ToolsFixture fixture;
  const BuildPlan plan = ReadManifest(fixture.WriteRichProduct(0));
  const fs::path x64 = WriteRuntime(fixture, "x64", kMachineAmd64);
  BuildPlan media = plan;
  media.VolumeSize = 1 << 20;
  WriteSetup(media, LoadRuntimeImages(x64 / "Setup.exe", x64, {}, Architecture::X64), fixture.Root() / "media");
  fs::remove(fixture.Root() / "media" / "Setup.exe");
  PackageFile package(fixture.Root() / "media");
  const PackageArchitecture arch = ReadPackageArchitecture(package);
  EXPECT_EQ(arch.Arch, Architecture::X64);
  ASSERT_FALSE(arch.Parts.empty());
  EXPECT_EQ(arch.Parts.front().Name, "unpack.dll");
}

}  // namespace
}  // namespace anz::tools::test
