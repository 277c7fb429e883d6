// `test` on a signed media folder checks "_Setup.dat" and each volume
// against the SHA-256 digests its Setup.exe carries, as Setup.exe does before
// it reads them, and names the file that differs. The folder is built and
// signed as `setup-build --sign` does (osslsigncode, a throwaway certificate
// made by openssl). Its data are stored: a changed byte decodes as well as
// the right one, so only the digests can tell (the same change in an
// unsigned folder passes).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "ToolsFixture.h"
#include "common/CodeSigning.h"
#include "common/PeResources.h"
#include "inspect/InspectCommands.h"
#include "inspect/MediaDigestCheck.h"
#include "inspect/PackageFile.h"
#include "inspect/Signature.h"
#include "package/format/MediaDigests.h"
#include "package/format/VolumeName.h"

namespace anz::tools::test {
namespace {

constexpr std::uint64_t kVolumeSize = 128 * 1024;

// The top byte of the header block's offset in "_Setup.dat"'s trailer (the
// last 96 bytes; the descriptor at 72 holds reserved, offset, size): changed,
// the header block lies outside the file and the package cannot be opened.
std::uint64_t HeaderOffsetTopByte(const fs::path& folder) {
  return fs::file_size(folder / "_Setup.dat") - 96 + 72 + 4 + 3;
}

void FlipByte(const fs::path& file, std::uint64_t offset) {
  std::string bytes = ReadBytes(file);
  ASSERT_LT(offset, bytes.size()) << file;
  bytes[offset] ^= 0x20;
  WriteWholeFile(file, bytes.data(), bytes.size());
}

// The program's MEDIASHA256 resource changed (its signature dropped: no
// signing tool would sign the change, and nothing here checks it).
void ReplaceDigests(const fs::path& program, const std::function<Bytes(const Bytes&)>& change) {
  const std::string file = ReadBytes(program);
  const Bytes bytes = WithoutSignature(Bytes(file.begin(), file.end()));
  std::vector<Resource> resources = ReadResources(bytes);
  bool found = false;
  for (Resource& r : resources)
    if (r.Type.Text == u"RCDATA" && r.Name.Text == kMediaDigestsResource) {
      r.Data = change(r.Data);
      found = true;
    }
  ASSERT_TRUE(found) << "the signed setup program carries no MEDIASHA256";
  const Bytes changed = WithResources(bytes, resources);
  WriteWholeFile(program, changed.data(), changed.size());
}

class SignedMediaFolder : public ::testing::Test {
 protected:
  SignedMediaFolder() {
    fixture.UseSignableRuntime();  // signing signs the helper libraries too
    BuildPlan plan = ReadManifest(fixture.WriteRichProduct(0));
    plan.VolumeSize = kVolumeSize;
    WriteSetup(plan, fixture.Images(), Signed(), {}, MakeCertificate(fixture.Root() / "cert", "Anz Digest Signer"));
    WriteSetup(plan, fixture.Images(), Unsigned());
  }
  fs::path Signed() const { return fixture.Root() / "signed"; }
  fs::path Unsigned() const { return fixture.Root() / "unsigned"; }

  // A copy of `from` to change.
  fs::path CopyOf(const fs::path& from, const std::string& name) const {
    fs::path to = fixture.Root() / name;
    fs::copy(from, to, fs::copy_options::recursive);
    return to;
  }

  // The offset of a stored byte of product data in the volume: inside the
  // first block of a chunk there.
  static std::uint64_t StoredByteOf(const fs::path& media, std::uint32_t volume) {
    const PackageFile package(media);
    for (const ChunkEntry& chunk : package.Header().Chunks)
      if (chunk.Volume == volume && chunk.Length > 100) return chunk.Offset + 4 + 50;
    ADD_FAILURE() << "no chunk of data in volume " << volume;
    return 0;
  }

  // The report of `setup-inspect test`, with the error that stopped it.
  static std::string Test(const fs::path& path, bool& sound) {
    std::ostringstream out;
    try {
      sound = TestPackageAt(path, out);
    } catch (const std::exception& e) {
      sound = false;
      out << "error: " << e.what() << "\n";
    }
    return out.str();
  }

  ToolsFixture fixture;
};

TEST_F(SignedMediaFolder, TheSetupProgramIsSignedAndCarriesADigestForEachVolume) {
  ASSERT_TRUE(fs::exists(Signed() / "Data/_0002.dat")) << "the product fills fewer than two volumes";
  PackageFile package(Signed());
  EXPECT_TRUE(ReadSignature(FileSource(PathForFileSource(Signed() / "Setup.exe"))).Signed);
  const std::optional<MediaDigests> digests = CarriedMediaDigests(package);
  ASSERT_TRUE(digests.has_value());
  std::uint32_t volumes = 0;
  while (fs::exists(package.VolumePath(volumes + 1))) ++volumes;
  EXPECT_EQ(digests->Volumes.size(), volumes);
  EXPECT_FALSE(CarriedMediaDigests(PackageFile(Unsigned())).has_value());
}

// Faults caught: a changed volume or "_Setup.dat" that `test` passes while
// Setup.exe refuses it; a report that names another file, or none; a
// volume the digests leave out, a missing volume or a damaged resource
// taken as sound.
TEST_F(SignedMediaFolder, TestNamesTheFileThatDiffersFromItsDigest) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> change;
    bool throughProgram;     // inspect Setup.exe rather than the folder
    std::string expected;    // in the report; empty: the package is sound
    std::string notExpected; // a file that must not be named
  };
  // A digest for one volume past the last: no chunk uses that volume, so
  // only the digests ask for it.
  std::uint32_t last = 0;
  while (fs::exists(PackageFile(Signed()).VolumePath(last + 1))) ++last;
  const std::string extraName = VolumeFileName(last + 1);
  const std::string extraFile = "Data/" + extraName.substr(extraName.find('\\') + 1);
  auto withExtraDigest = [](const fs::path& f) {
    ReplaceDigests(f / "Setup.exe", [](const Bytes& data) {
      MediaDigests digests = MediaDigests::Load(data.data(), data.size());
      digests.Volumes.push_back(Sha256Digest{});
      digests.Volumes.back()[0] = 1;  // the digest of no file written here
      return digests.Save();
    });
  };
  const std::vector<Case> cases = {
      {"unchanged", [](const fs::path&) {}, false, "", "FAIL"},
      {"the digests name a last volume no chunk uses, and it is missing", withExtraDigest, false,
       "FAIL " + extraName + " is missing", "is damaged"},
      {"the digests name a last volume no chunk uses, and it is not the one they name",
       [&extraFile, withExtraDigest](const fs::path& f) {
         withExtraDigest(f);
         const std::string bytes = "another volume";
         WriteWholeFile(f / extraFile, bytes.data(), bytes.size());
       },
       false, "FAIL " + extraName + " is damaged", "is missing"},
      {"unchanged, through Setup.exe", [](const fs::path&) {}, true, "", "FAIL"},
      {"a byte of volume 1",
       [](const fs::path& f) { FlipByte(f / "Data/_0001.dat", StoredByteOf(f, 1)); }, false,
       "FAIL Data\\_0001.dat is damaged", "_0002.dat"},
      {"a byte of volume 2, through Setup.exe",
       [](const fs::path& f) { FlipByte(f / "Data/_0002.dat", StoredByteOf(f, 2)); }, true,
       "FAIL Data\\_0002.dat is damaged", "_0001.dat"},
      // A reserved dword of the trailer, which nothing reads.
      {"a reserved byte of _Setup.dat",
       [](const fs::path& f) { FlipByte(f / "_Setup.dat", fs::file_size(f / "_Setup.dat") - 92); }, false,
       "FAIL _Setup.dat is damaged", "Data\\"},
      // The package cannot be opened: the file is still named.
      {"the header block's offset in the trailer of _Setup.dat",
       [](const fs::path& f) { FlipByte(f / "_Setup.dat", HeaderOffsetTopByte(f)); }, false,
       "FAIL _Setup.dat is damaged", "Data\\"},
      {"volume 2 missing", [](const fs::path& f) { fs::remove(f / "Data/_0002.dat"); }, false,
       "FAIL Data\\_0002.dat is missing", "_0001.dat"},
      {"the digests leave out the last volume",
       [](const fs::path& f) {
         ReplaceDigests(f / "Setup.exe", [](const Bytes& data) {
           MediaDigests digests = MediaDigests::Load(data.data(), data.size());
           digests.Volumes.pop_back();
           return digests.Save();
         });
       },
       false, "has no digest in the setup program", "is damaged"},
      {"the digests resource is one byte short",
       [](const fs::path& f) {
         ReplaceDigests(f / "Setup.exe", [](const Bytes& data) { return Bytes(data.begin(), data.end() - 1); });
       },
       false, "FAIL the setup program's media digests: package: the media digests are damaged", "Data\\"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = CopyOf(Signed(), "case" + std::to_string(n++));
    c.change(folder);
    bool sound = false;
    const std::string report = Test(c.throughProgram ? folder / "Setup.exe" : folder, sound);
    EXPECT_EQ(sound, c.expected.empty()) << report;
    if (c.expected.empty())
      EXPECT_NE(report.find("match their SHA-256"), std::string::npos) << report;
    else
      EXPECT_NE(report.find(c.expected), std::string::npos) << report;
    EXPECT_EQ(report.find(c.notExpected), std::string::npos) << report;
  }
}

// The changes above are ones decoding cannot see: the same bytes changed in
// an unsigned folder, which carries no digests, pass; a package that cannot
// be opened there is an error that names no digest.
TEST_F(SignedMediaFolder, AnUnsignedFolderWithTheSameChangesPasses) {
  const fs::path folder = CopyOf(Unsigned(), "changed");
  FlipByte(folder / "Data/_0001.dat", StoredByteOf(folder, 1));
  FlipByte(folder / "Data/_0002.dat", StoredByteOf(folder, 2));
  FlipByte(folder / "_Setup.dat", fs::file_size(folder / "_Setup.dat") - 92);
  bool sound = false;
  const std::string report = Test(folder, sound);
  EXPECT_TRUE(sound) << report;
  EXPECT_EQ(report.find("SHA-256"), std::string::npos) << report;

  FlipByte(folder / "_Setup.dat", HeaderOffsetTopByte(folder));
  const std::string broken = Test(folder, sound);
  EXPECT_FALSE(sound) << broken;
  EXPECT_NE(broken.find("error: package:"), std::string::npos) << broken;
  EXPECT_EQ(broken.find("FAIL"), std::string::npos) << broken;
}

TEST_F(SignedMediaFolder, ListSaysWhetherTheFolderCarriesDigests) {
  const fs::path damaged = CopyOf(Signed(), "damaged");
  ReplaceDigests(damaged / "Setup.exe", [](const Bytes&) { return Bytes{1, 0, 0}; });
  const struct {
    fs::path folder;
    std::string line;
  } cases[] = {
      {Signed(), "digests: SHA-256 of _Setup.dat and "},
      {Unsigned(), "digests: none"},
      {damaged, "digests: damaged (package: the media digests are damaged)"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    ListPackage(PackageFile(c.folder), out);
    EXPECT_NE(out.str().find("\n" + c.line), std::string::npos) << c.folder << "\n" << out.str();
  }
}

}  // namespace
}  // namespace anz::tools::test
