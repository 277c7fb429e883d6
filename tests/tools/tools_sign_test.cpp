// Signed setups and the resource form: the signer read from a PKCS#7 blob
// assembled here element by element, the resource form written into a real
// resource section, a signed setup program's signature dropped before a
// package goes behind it, and the signing tool's command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "ToolsFixture.h"
#include "common/CodeSigning.h"
#include "common/PeResources.h"
#include "inspect/InspectCommands.h"
#include "inspect/PackageFile.h"
#include "inspect/Signature.h"
#include "package/format/ContainerEnd.h"

namespace anz::tools::test {
namespace {

Bytes Tlv(std::uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  const std::size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, static_cast<std::uint8_t>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Seq(std::initializer_list<Bytes> parts) { return Tlv(0x30, Cat(parts)); }
Bytes Set(std::initializer_list<Bytes> parts) { return Tlv(0x31, Cat(parts)); }
Bytes Int(std::uint8_t v) { return Tlv(0x02, {v}); }
Bytes Str(const std::string& s, std::uint8_t tag = 0x0C) { return Tlv(tag, Bytes(s.begin(), s.end())); }

const Bytes kCn = Tlv(0x06, {0x55, 0x04, 0x03});
const Bytes kO = Tlv(0x06, {0x55, 0x04, 0x0A});
const Bytes kSignedData = Tlv(0x06, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02});
const Bytes kAlgorithm = Seq({Tlv(0x06, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}), Tlv(0x05, {})});

Bytes Name(const Bytes& cnValue, const std::string& org = "") {
  Bytes rdns = Set({Seq({kCn, cnValue})});
  if (!org.empty()) rdns = Cat({Set({Seq({kO, Str(org, 0x13)})}), rdns});
  return Tlv(0x30, rdns);
}

Bytes Certificate(std::uint8_t serial, const Bytes& issuer, const Bytes& subject) {
  Bytes validity = Seq({Tlv(0x17, Bytes(13, '0')), Tlv(0x17, Bytes(13, '1'))});
  Bytes tbs = Seq({Tlv(0xA0, Int(2)), Int(serial), kAlgorithm, issuer, validity, subject, Seq({kAlgorithm})});
  return Seq({tbs, kAlgorithm, Tlv(0x03, {0, 1, 2})});
}

Bytes SignedDataBlob(const Bytes& certificates, const Bytes& signerIssuer, std::uint8_t signerSerial) {
  Bytes signer = Seq({Int(1), Seq({signerIssuer, Int(signerSerial)}), kAlgorithm, kAlgorithm, Tlv(0x04, {1})});
  Bytes content = Seq({Int(1), Set({kAlgorithm}), Seq({Tlv(0x06, {0x2B, 0x06, 0x01})}), Tlv(0xA0, certificates),
                       Set({signer})});
  return Seq({kSignedData, Tlv(0xA0, content)});
}

std::string Subject(const Bytes& blob) { return SignerSubject(blob.data(), blob.size()); }

const Bytes kRootName = Name(Str("Root CA"));
const Bytes kSignerName = Name(Str("Anz Signer"), "Example Org");

TEST(SignerSubject, TheCertificateTheSignerNamesByIssuerAndSerial) {
  // The chain lists the issuer first, and a certificate with the signer's
  // serial number from another issuer comes before the signer's: taking the
  // first certificate, or matching on the serial alone, gives the wrong one.
  Bytes certificates = Cat({Certificate(7, kRootName, kRootName), Certificate(5, Name(Str("Other CA")), Name(Str("Wrong"))),
                            Certificate(5, kRootName, kSignerName), Certificate(9, kRootName, Name(Str("Other")))});
  EXPECT_EQ(Subject(SignedDataBlob(certificates, kRootName, 5)), "O=Example Org, CN=Anz Signer");
  EXPECT_EQ(Subject(SignedDataBlob(certificates, kRootName, 9)), "CN=Other");
}

TEST(SignerSubject, StringTypesBecomeUtf8AndControlCharactersAreReplaced) {
  const Bytes bmp = Tlv(0x1E, {0x6D, 0x4B, 0x8B, 0xD5});  // 测试 in UTF-16 big-endian
  EXPECT_EQ(Subject(SignedDataBlob(Certificate(3, kRootName, Name(bmp)), kRootName, 3)), Utf8(u8"CN=测试"));
  const Bytes escape = Str(std::string("a\x1b[2Jb"));
  EXPECT_EQ(Subject(SignedDataBlob(Certificate(3, kRootName, Name(escape)), kRootName, 3)), "CN=a?[2Jb")
      << "a terminal escape in a subject would reach the terminal";
  const Bytes latin1 = Tlv(0x14, {'J', 0xF6, 'r', 'g'});
  const std::string jorg = Utf8(u8"CN=J\u00F6rg");  // out of the macro: its text is compiled to GBK
  EXPECT_EQ(Subject(SignedDataBlob(Certificate(3, kRootName, Name(latin1)), kRootName, 3)), jorg);
}

TEST(SignerSubject, DamagedOrIncompleteDataIsAnErrorNeverARead) {
  const Bytes good = SignedDataBlob(Certificate(5, kRootName, kSignerName), kRootName, 5);
  ASSERT_EQ(Subject(good), "O=Example Org, CN=Anz Signer");
  EXPECT_THROW(Subject(SignedDataBlob(Certificate(5, kRootName, kSignerName), kRootName, 6)), FormatError)
      << "a signer whose certificate is missing";
  for (std::size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_THROW(Subject(cut), FormatError) << "cut to " << n << " bytes";
  }
  // Every length byte made to claim more than there is (and every other
  // byte changed): an error or a subject, never a read past the buffer (the
  // sanitizer build would see it).
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (std::uint8_t value : {std::uint8_t(0x7F), std::uint8_t(0x84), std::uint8_t(0xFF), std::uint8_t(0x80)}) {
      Bytes changed = good;
      changed[at] = value;
      try {
        Subject(changed);
      } catch (const FormatError&) {
      }
    }
  }
  Bytes wrongType = good;
  wrongType[good.size() > 20 ? 12 : 0] ^= 0x01;  // inside the content type's identifier
  EXPECT_THROW(Subject(wrongType), FormatError);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
constexpr std::size_t kSecurityEntry = 0x40 + 24 + 96 + 4 * 8;

// The program with a certificate table of type `type` holding `blob`.
Bytes SignedProgram(Bytes program, const Bytes& blob, std::uint16_t type = 2) {
  const auto offset = static_cast<std::uint32_t>(program.size());
  Bytes table(8, 0);
  Put32(table, 0, static_cast<std::uint32_t>(8 + blob.size()));
  table[4] = 0;
  table[5] = 2;
  table[6] = static_cast<std::uint8_t>(type);
  table.insert(table.end(), blob.begin(), blob.end());
  table.resize((table.size() + 7) / 8 * 8, 0);
  program.insert(program.end(), table.begin(), table.end());
  Put32(program, kSecurityEntry, offset);
  Put32(program, kSecurityEntry + 4, static_cast<std::uint32_t>(table.size()));
  return program;
}

TEST(ReadSignature, SignedUnsignedAndDamagedTables) {
  const Bytes blob = SignedDataBlob(Certificate(5, kRootName, kSignerName), kRootName, 5);
  SignatureInfo none = ReadSignature(MemorySource(TinyProgram()));
  EXPECT_FALSE(none.Signed);
  SignatureInfo good = ReadSignature(MemorySource(SignedProgram(TinyProgram(), blob)));
  EXPECT_TRUE(good.Signed);
  EXPECT_EQ(good.Subject, "O=Example Org, CN=Anz Signer");
  SignatureInfo wrongType = ReadSignature(MemorySource(SignedProgram(TinyProgram(), blob, 1)));
  EXPECT_TRUE(wrongType.Signed);
  EXPECT_EQ(wrongType.Subject, "");
  EXPECT_NE(wrongType.Problem.find("type 1"), std::string::npos) << wrongType.Problem;
  Bytes outside = SignedProgram(TinyProgram(), blob);
  Put32(outside, kSecurityEntry + 4, 0x10000);
  SignatureInfo past = ReadSignature(MemorySource(outside));
  EXPECT_TRUE(past.Signed);
  EXPECT_NE(past.Problem.find("outside"), std::string::npos) << past.Problem;
}

TEST(WithoutSignature, DropsTheTableAndSetsTheChecksum) {
  const Bytes plain = TinyProgram();
  const Bytes blob = SignedDataBlob(Certificate(5, kRootName, kSignerName), kRootName, 5);
  Bytes stripped = WithoutSignature(SignedProgram(plain, blob));
  ASSERT_EQ(stripped.size(), plain.size());
  EXPECT_FALSE(FindCertificateTable(MemorySource(stripped)).Present());
  const std::size_t checksumAt = 0x40 + 24 + 64;
  std::uint32_t checksum = stripped[checksumAt] | stripped[checksumAt + 1] << 8 | stripped[checksumAt + 2] << 16 |
                           std::uint32_t(stripped[checksumAt + 3]) << 24;
  EXPECT_EQ(checksum, PeChecksum(stripped));
  EXPECT_NE(checksum, 0u);
  Bytes rest = stripped;
  Put32(rest, checksumAt, 0);
  EXPECT_EQ(rest, plain) << "bytes other than the table, its entry and the checksum changed";
  EXPECT_EQ(WithoutSignature(plain), plain);
}

TEST(PeChecksum, FoldsCarriesAndAddsTheLength) {
  // Worked by hand: words 0x5A4D ("MZ"), then 0xFFFF twice (each carry is
  // folded back), an odd last byte counts as a word; the checksum field
  // (offset 0x40 + 24 + 64) is left out.
  Bytes b = TinyProgram();
  std::fill(b.begin(), b.end(), std::uint8_t{0});
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x40);
  b[0x40] = 'P';
  b[0x41] = 'E';
  b[0x40 + 24] = 0x0B;
  b[0x40 + 25] = 0x01;
  Put32(b, 0x40 + 24 + 64, 0xFFFFFFFF);  // the field itself: not summed
  b.resize(0x200);
  b.insert(b.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  // 0x5A4D + 0x40 + 0x4550 + 0x010B + 0xFFFF + 0xFFFF + 0x0001, folded.
  std::uint64_t sum = 0x5A4D + 0x40 + 0x4550 + 0x010B;
  for (std::uint32_t w : {0xFFFFu, 0xFFFFu, 0x0001u}) {
    sum += w;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  EXPECT_EQ(PeChecksum(b), sum + b.size());
}

class ResourceForm : public ::testing::Test {
 protected:
  ResourceForm() {
    const Bytes program = TinyProgram();
    fixture.WriteFile("runtime/Setup.exe", std::string(program.begin(), program.end()));
  }
  ToolsFixture fixture;
};

TEST_F(ResourceForm, ThePackageIsAResourceOfARealSection) {
  BuildPlan plan = ReadManifest(fixture.WriteRichProduct(1));
  plan.Form = SetupForm::Resource;
  fs::path output = fixture.Root() / "setup.exe";
  WriteSetup(plan, fixture.Images(), output);
  const std::string bytes = ReadBytes(output);
  const Bytes program(bytes.begin(), bytes.end());
  PackageFile package(output);
  EXPECT_EQ(package.Form(), PackageForm::Resource);
  std::ostringstream report;
  EXPECT_TRUE(TestPackage(package, report)) << report.str();
  // Nothing is appended: the file ends with the last section's bytes, and
  // the image's size covers that section.
  std::vector<Resource> resources = ReadResources(program);
  auto media = std::find_if(resources.begin(), resources.end(),
                            [](const Resource& r) { return r.Type.Text == u"RCDATA" && r.Name.Text == u"MEDIA"; });
  ASSERT_NE(media, resources.end()) << "no MEDIA resource of the type named RCDATA";
  EXPECT_EQ(resources.size(), 4u) << "the program's own three resources were not kept";
  const std::size_t pe = 0x40, optional = pe + 24, sections = optional + 224;
  const unsigned count = program[pe + 6];
  const std::size_t last = sections + 40 * (count - 1);
  auto u32 = [&](std::size_t at) {
    return program[at] | program[at + 1] << 8 | program[at + 2] << 16 | std::uint32_t(program[at + 3]) << 24;
  };
  EXPECT_EQ(std::uint64_t(u32(last + 20)) + u32(last + 16), program.size()) << "bytes follow the last section";
  EXPECT_GE(u32(optional + 56), u32(last + 12) + u32(last + 8)) << "SizeOfImage does not cover the new section";
  EXPECT_EQ(u32(optional + 56) % 0x1000, 0u);
  EXPECT_EQ(u32(optional + 64), PeChecksum(program));
}

TEST_F(ResourceForm, APackageOverTheLimitIsRefusedAndNoSetupIsLeft) {
  BuildPlan plan = ReadManifest(fixture.WriteRichProduct(0));
  plan.Form = SetupForm::Resource;
  plan.ResourceLimit = 100000;
  fs::path output = fixture.Root() / "setup.exe";
  try {
    WriteSetup(plan, fixture.Images(), output);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("at most 100000 bytes"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("--volume-size"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(ResourceForm, TheManifestChoosesTheFormButNotWithAVolumeSize) {
  EXPECT_EQ(ReadManifest(fixture.WriteManifest("[build]\nform = \"resource\"\n")).Form, SetupForm::Resource);
  EXPECT_EQ(ReadManifest(fixture.WriteManifest("[build]\nform = \"appended\"\n")).Form, SetupForm::Appended);
  EXPECT_THROW(ReadManifest(fixture.WriteManifest("[build]\nvolume_size = 65536\nform = \"resource\"\n")),
               ManifestError);
  EXPECT_THROW(ReadManifest(fixture.WriteManifest("[build]\nform = \"inside\"\n")), ManifestError);
}

TEST(AppendedForm, ASignedSetupProgramLosesItsSignatureBeforeThePackageGoesBehindIt) {
  ToolsFixture fixture;
  const Bytes blob = SignedDataBlob(Certificate(5, kRootName, kSignerName), kRootName, 5);
  const Bytes signedStub = SignedProgram(TinyProgram(), blob);
  fixture.WriteFile("runtime/Setup.exe", std::string(signedStub.begin(), signedStub.end()));
  fs::path output = fixture.Root() / "setup.exe";
  fixture.Build(fixture.WriteRichProduct(1), output);
  PackageFile package(output);  // a table left in the stub would point inside the package
  std::ostringstream report;
  EXPECT_TRUE(TestPackage(package, report)) << report.str();
  EXPECT_EQ(fs::file_size(output) % 8, 0u);
}

// A build that does not sign writes no signature: a setup program signed by
// a real signing tool, given as the stub, loses its certificate table in
// every form. Kept, it would cover other bytes than the appended form's or
// the resource form's program holds, and in a media folder, whose Setup.exe
// then carries no digests, it would vouch for any "_Setup.dat" put beside
// it. An unsigned stub goes into a media folder byte for byte.
TEST(UnsignedBuild, NoFormKeepsTheSignatureOfTheStub) {
  ToolsFixture fixture;
  const Bytes plain = TinyProgram();
  const Bytes signedStub = SignProgram(plain, MakeCertificate(fixture.Root() / "cert", "Anz Stub Signer"), "Setup.exe");
  ASSERT_TRUE(ReadSignature(MemorySource(signedStub)).Signed) << "the signing tool signed nothing";
  const fs::path manifest = fixture.WriteRichProduct(1);
  const struct {
    const char* name;
    bool signedStub;
    SetupForm form;
    std::uint64_t volumeSize;  // 0: one program
    const char* program;       // what the build writes, below the root; the setup program in it
    const char* setup;
  } cases[] = {
      {"appended, signed stub", true, SetupForm::Appended, 0, "appended.exe", "appended.exe"},
      {"resource, signed stub", true, SetupForm::Resource, 0, "resource.exe", "resource.exe"},
      {"media, signed stub: any _Setup.dat would install under its signature", true, SetupForm::Appended, 128 * 1024,
       "media", "media/Setup.exe"},
      {"media, unsigned stub: the folder's Setup.exe is the stub as given", false, SetupForm::Appended, 128 * 1024,
       "unsigned-media", "unsigned-media/Setup.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& stub = c.signedStub ? signedStub : plain;
    fixture.WriteFile("runtime/Setup.exe", std::string(stub.begin(), stub.end()));
    BuildPlan plan = ReadManifest(manifest);
    plan.Form = c.form;
    plan.VolumeSize = c.volumeSize;
    WriteSetup(plan, fixture.Images(), fixture.Root() / c.program);
    const std::string file = ReadBytes(fixture.Root() / c.setup);
    const Bytes setup(file.begin(), file.end());
    EXPECT_FALSE(FindCertificateTable(MemorySource(setup)).Present()) << "a certificate table is left";
    EXPECT_FALSE(ReadSignature(MemorySource(setup)).Signed);
    PackageFile package(fixture.Root() / c.program);
    std::ostringstream list, report;
    ListPackage(package, list);
    EXPECT_NE(list.str().find("\nsignature: none\n"), std::string::npos) << list.str();
    EXPECT_TRUE(TestPackage(package, report)) << report.str();
    if (c.volumeSize == 0) continue;
    // The stub without its table, the checksum made anew; nothing else changed.
    EXPECT_TRUE(setup == WithoutSignature(stub)) << "the media folder's Setup.exe is not the stub";
    if (!c.signedStub) EXPECT_TRUE(setup == plain) << "an unsigned stub was changed";
  }
}

TEST(SignArguments, PasswordByFileSha256AndNoNetworkWithoutTimestamp) {
  SigningOptions options;
  options.Certificate = "/keys/c.p12";
  std::vector<std::string> args = SignArguments(options, "/tmp/p", "in.exe", "out.exe");
  std::vector<std::string> expected = {"sign", "-pkcs12", "/keys/c.p12", "-readpass", "/tmp/p", "-h", "sha256",
                                       "-in", "in.exe", "-out", "out.exe"};
  EXPECT_EQ(args, expected);
  options.Timestamp = "http://ts.example";
  options.Name = "Demo";
  options.Url = "http://example";
  args = SignArguments(options, {}, "in.exe", "out.exe");
  expected = {"sign", "-pkcs12", "/keys/c.p12", "-h", "sha256", "-n", "Demo", "-i", "http://example",
              "-ts", "http://ts.example", "-in", "in.exe", "-out", "out.exe"};
  EXPECT_EQ(args, expected);
}

TEST(FindOsslsigncode, OnlyAbsoluteFoldersOfPathAndAMissingToolNamesThePackage) {
  ToolsFixture fixture;
  fs::path relative = fixture.WriteFile("here/osslsigncode", "#!/bin/sh\n");
  fs::permissions(relative, fs::perms::owner_all);
  const char* saved = std::getenv("PATH");
  const std::string old = saved ? saved : "";
  const fs::path cwd = fs::current_path();
  fs::current_path(fixture.Root());
  setenv("PATH", ("here:" + (fixture.Root() / "none").string()).c_str(), 1);
  std::string message;
  try {
    FindOsslsigncode();
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  setenv("PATH", (fixture.Root() / "here").string().c_str(), 1);
  fs::path found = FindOsslsigncode();
  setenv("PATH", old.c_str(), 1);
  fs::current_path(cwd);
  EXPECT_NE(message.find("Debian package osslsigncode"), std::string::npos)
      << "a relative PATH folder was searched: " << message;
  EXPECT_EQ(found, fixture.Root() / "here" / "osslsigncode");
}

}  // namespace
}  // namespace anz::tools::test
