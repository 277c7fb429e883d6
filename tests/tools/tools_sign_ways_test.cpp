// The three ways of signing (a PKCS#12 file, a key in a token, the author's
// own command), and that every program a setup carries is signed with the
// setup, whichever way: the options each way takes, a software token
// (softhsm2) signing every form, the PIN never on a command line, a
// signing command's calls, order, quoting and failures, and the carried
// programs as setup-inspect lists and extracts them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "ToolsFixture.h"
#include "build/CarriedSigning.h"
#include "common/CodeSigning.h"
#include "common/HostPaths.h"
#include "inspect/CarriedPrograms.h"
#include "inspect/ExtractLayout.h"
#include "inspect/InspectCommands.h"
#include "inspect/PackageFile.h"
#include "inspect/Signature.h"

namespace anz::tools::test {
namespace {

// A path as one shell word, whatever it holds.
std::string Quoted(const fs::path& path) {
  std::string out = "'";
  // Inside single quotes the shell treats every character literally except the closing quote, so a
  // quote in the path has to close the word, add an escaped quote and open it again. The path a'b
  // comes out as 'a'\''b'.
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// osslsigncode verify against the one test certificate.
bool Verifies(const fs::path& program, const fs::path& certificate) {
  // Only the exit status counts. The tool's output is thrown away, so a missing osslsigncode looks
  // the same here as a signature that does not verify.
  return RunShell("osslsigncode verify -in " + Quoted(program) + " -CAfile " + Quoted(certificate) +
                  " >/dev/null 2>&1") == 0;
}

std::string Listing(const fs::path& setup) {
  std::ostringstream out;
  ListPackage(PackageFile(setup), out);
  return out.str();
}

// The order is part of the expectation: CarriedImages is compared with this list index by index,
// and so are the first four calls of a signing command. Adding a carried program means a new entry
// at its place in that order, and new values for the counts of 4 and 5 in the tests below.
const char* const kCarried[] = {"unpack.dll", "codec.dll", "music.dll", "Uninstall.exe"};

// The setup program and each program extracted from below _runtime/
// verify against the certificate, and list names the signer for each.
void ExpectAllSigned(const fs::path& output, const fs::path& setupProgram, const fs::path& certificate,
                     const std::string& subject, const fs::path& extractTo) {
  // For the media form the setup program is a file inside the output folder, so it comes as its
  // own parameter; for the other forms both paths are the same file.
  EXPECT_TRUE(Verifies(setupProgram, certificate)) << "the setup program does not verify";
  std::ostringstream extracted;
  ExtractPackage(PackageFile(output), extractTo, extracted);
  const std::string listing = Listing(output);
  for (const char* name : kCarried) {
    SCOPED_TRACE(name);
    const fs::path program = extractTo / kRuntimeFolder / name;
    // ASSERT returns from this helper only. The calling test goes on with its next statement after
    // a failure here.
    ASSERT_TRUE(fs::exists(program)) << "extract did not write it:\n" << extracted.str();
    EXPECT_TRUE(Verifies(program, certificate)) << "the carried program is not signed by the certificate";
    // The leading newline ties the match to the start of a line. The subject is matched as a
    // prefix, so a longer common name beginning with it would pass too.
    EXPECT_NE(listing.find("\nsignature of " + std::string(name) + ": signed by CN=" + subject), std::string::npos)
        << listing;
  }
  // The line without a file name is the one for the setup itself.
  EXPECT_NE(listing.find("\nsignature: signed by CN=" + subject), std::string::npos) << listing;
}

// One shape of setup to build. The output is what WriteSetup is given and what PackageFile opens;
// the setup is the program that carries the outer signature. Both are relative to the fixture's
// root.
struct FormCase {
  const char* name;
  SetupForm form;
  std::uint64_t volumeSize;
  const char* output;
  const char* setup;  // the setup program below the root
};
const FormCase kForms[] = {
    {"appended", SetupForm::Appended, 0, "appended.exe", "appended.exe"},
    {"resource", SetupForm::Resource, 0, "resource.exe", "resource.exe"},
    {"media", SetupForm::Appended, 128 * 1024, "media", "media/Setup.exe"},
};

// The manifest is read afresh on each call, so the form and volume size set for one case cannot
// leak into the next. It must already exist below product/, which the fixtures' constructors see
// to through WriteRichProduct.
void BuildForm(const ToolsFixture& fixture, const FormCase& c, const SigningOptions& signing) {
  BuildPlan plan = ReadManifest(fixture.Root() / "product/setup.toml");
  plan.Form = c.form;
  plan.VolumeSize = c.volumeSize;
  WriteSetup(plan, fixture.Images(), fixture.Root() / c.output, {}, signing);
}

// The rows for the token, PKCS#12 and command ways start from a set that is accepted by itself and
// change one field, so a refusal can only come from that change. For example, the valid token key
// plus ";pin-value=1234" must fail with a message that contains ANZ_SIGN_PIN.
TEST(SigningOptions, EachWayTakesItsOwnOptionsAndNoPinInTheUri) {
  // Each of these lambdas returns a new object, so a row can alter its copy without affecting the
  // others.
  auto p12 = [] { SigningOptions o; o.Certificate = "c.p12"; return o; };
  auto token = [] {
    SigningOptions o;
    o.Pkcs11Module = "/usr/lib/softhsm/libsofthsm2.so";
    o.Key = "pkcs11:token=T;object=K";
    o.KeyCertificate = "c.pem";
    return o;
  };
  auto command = [] { SigningOptions o; o.Command = "sign-tool {file}"; return o; };
  const struct {
    const char* name;
    SigningOptions options;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"none", SigningOptions{}, nullptr},
      {"PKCS#12", p12(), nullptr},
      {"token", token(), nullptr},
      {"command", command(), nullptr},
      {"PKCS#12 and token", [&] { SigningOptions o = token(); o.Certificate = "c.p12"; return o; }(), "give one"},
      {"token and command", [&] { SigningOptions o = token(); o.Command = "x {file}"; return o; }(), "give one"},
      {"token without its key", [&] { SigningOptions o = token(); o.Key.clear(); return o; }(), "--sign-key"},
      {"token without its certificate", [&] { SigningOptions o = token(); o.KeyCertificate.clear(); return o; }(),
       "--sign-cert"},
      {"a PIN in the URI", [&] { SigningOptions o = token(); o.Key += ";pin-value=1234"; return o; }(),
       "ANZ_SIGN_PIN"},
      {"a PIN file without a token", [&] { SigningOptions o = p12(); o.PinFile = "pin"; return o; }(),
       "--sign-pkcs11-module"},
      {"a key without a module", [] { SigningOptions o; o.Key = "pkcs11:object=K"; return o; }(),
       "--sign-pkcs11-module"},
      {"a password file with a token", [&] { SigningOptions o = token(); o.PasswordFile = "p"; return o; }(),
       "--sign-password-file"},
      {"a command without {file}", [] { SigningOptions o; o.Command = "sign-tool"; return o; }(), "{file}"},
      {"a time stamp with a command", [&] { SigningOptions o = command(); o.Timestamp = "http://ts"; return o; }(),
       "your signing command"},
      {"a description without signing", [] { SigningOptions o; o.Name = "x"; return o; }(), "--sign"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.error) {
      EXPECT_NO_THROW(CheckSigningOptions(c.options));
      continue;
    }
    try {
      CheckSigningOptions(c.options);
      // ADD_FAILURE records the failure without throwing, so the loop goes on to the next row. An
      // exception that is not a std::runtime_error would leave the loop and fail the whole test.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

// The whole vector is compared, so order counts as well as content. The function receives the path
// of the PIN file and passes it after -readpass; the PIN itself is not among its inputs. The
// description left empty here adds no argument.
TEST(SignArguments, ATokenIsNamedByModuleKeyAndCertificateAndThePinComesByFile) {
  SigningOptions options;
  options.Pkcs11Module = "/lib/p11.so";
  options.Key = "pkcs11:token=T;object=K";
  options.KeyCertificate = "/keys/c.pem";
  options.Timestamp = "http://ts.example";
  const std::vector<std::string> expected = {
      "sign", "-pkcs11module", "/lib/p11.so", "-certs", "/keys/c.pem", "-key", "pkcs11:token=T;object=K",
      "-readpass", "/tmp/pin", "-h", "sha256", "-ts", "http://ts.example", "-in", "in.exe", "-out", "out.exe"};
  EXPECT_EQ(SignArguments(options, "/tmp/pin", "in.exe", "out.exe"), expected);
}

// The path never becomes part of the script's text. The shell expands "$1" to a single word and
// does not read the result again as code, so spaces and substitutions in a file name stay literal.
// In the second case "$1".x joins into one word: for out.exe it is out.exe.x.
TEST(SignCommandScript, EveryPlaceholderBecomesTheQuotedFirstArgument) {
  EXPECT_EQ(SignCommandScript("tool sign {file}"), "tool sign \"$1\"");
  EXPECT_EQ(SignCommandScript("tool --in {file} --out {file}.x"), "tool --in \"$1\" --out \"$1\".x");
  EXPECT_EQ(SignCommandScript("{file}"), "\"$1\"");
  EXPECT_EQ(SignCommandScript("tool {fil} {file"), "tool {fil} {file") << "only the whole placeholder is replaced";
}

// Here the path is written into the command line itself, so quoting has to protect it. Double
// quotes keep & literal for cmd, but % is still expanded inside them and a double quote would end
// them, which is why paths with either are refused.
TEST(WindowsSignCommandLine, ThePathIsQuotedAndWhatCmdWouldExpandIsRefused) {
  EXPECT_EQ(WindowsSignCommandLine("signtool sign /fd sha256 {file}", "C:\\out & co\\Setup.exe"),
            "signtool sign /fd sha256 \"C:\\out & co\\Setup.exe\"")
      << "an unquoted & would start a second command";
  EXPECT_EQ(WindowsSignCommandLine("a {file} b {file}", "C:\\x.dll"), "a \"C:\\x.dll\" b \"C:\\x.dll\"");
  // A variable reference, a lone percent sign and an embedded quote: one percent sign is enough
  // for a refusal, whether or not it forms a pair.
  for (const char* path : {"C:\\%USERNAME%\\Setup.exe", "C:\\50%\\Setup.exe", "C:\\a\"b\\Setup.exe"})
    EXPECT_THROW(WindowsSignCommandLine("signtool sign {file}", path), std::runtime_error) << path;
}

// Each image is a single byte with its own value, 1 to 4 in the expected order, so the byte at
// index i must be i + 1. A name paired with the wrong image shows up at once.
TEST(CarriedImages, TheHelperLibrariesThenTheUninstallerWhenThereIsOne) {
  RuntimeImages images;
  images.UnpackLibrary = {1};
  images.CodecLibrary = {2};
  images.MusicLibrary = {3};
  std::vector<CarriedImage> carried = CarriedImages(images);
  ASSERT_EQ(carried.size(), 3u) << "an empty uninstaller would be signed and packed";
  images.Uninstaller = {4};
  carried = CarriedImages(images);
  // This must stop the test on a mismatch, because the loop indexes kCarried, which has four
  // entries.
  ASSERT_EQ(carried.size(), 4u);
  for (std::size_t i = 0; i < carried.size(); ++i) {
    EXPECT_STREQ(carried[i].FileName, kCarried[i]);
    EXPECT_EQ((*carried[i].Image)[0], i + 1) << "the name is paired with another program's image";
  }
}

// Each test gets its own folder, product and software token. The tests supply the PIN themselves,
// either through the environment variable or through PinFile.
class TokenSigning : public ::testing::Test {
 protected:
  TokenSigning() {
    fixture.UseSignableRuntime();
    fixture.WriteRichProduct(1);
    token = MakeToken(fixture.Root() / "token", "Anz Token Signer", kPin);
  }
  // Unusual enough that finding it in the recorded calls can only mean the PIN was passed as an
  // argument.
  static constexpr const char* kPin = "pin-7315-2297";
  ToolsFixture fixture;
  SigningOptions token;
};

TEST_F(TokenSigning, EveryFormAndEveryCarriedProgramVerifies) {
  // Has to stay in scope for all the builds below, since each of them needs the PIN again.
  ScopedEnv pin(kSignPinVariable, kPin);
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.name);
    BuildForm(fixture, c, token);
    // Every form extracts into a folder of its own, so a program left by an earlier form cannot
    // satisfy the check that the file exists.
    ExpectAllSigned(fixture.Root() / c.output, fixture.Root() / c.setup, token.KeyCertificate, "Anz Token Signer",
                    fixture.Root() / (std::string(c.name) + "-extracted"));
    // A signature that verifies does not show that the package inside can still be read, so the
    // signed output also goes through TestPackage.
    std::ostringstream report;
    EXPECT_TRUE(TestPackage(PackageFile(fixture.Root() / c.output), report)) << report.str();
  }
}

// osslsigncode stands behind a recorder that writes down its arguments and
// the mode of the file -readpass names: the PIN is in no argument, reaches
// the tool through a private file, and the file is gone afterwards.
TEST_F(TokenSigning, ThePinReachesTheToolOnlyThroughAPrivateFileRemovedAfter) {
  const fs::path bin = fixture.Root() / "bin", log = fixture.Root() / "calls.log";
  // The loop remembers the previous argument, so when that was -readpass the current one is the
  // PIN file, and its mode and path are logged while it still exists. The final exec names the
  // real tool by its absolute path; a search through PATH would find this recorder again and never
  // end.
  const std::string recorder = "#!/bin/sh\n"
                               "printf '%s\\n' \"$*\" >>'" + log.string() + "'\n"
                               "prev=\n"
                               "for a in \"$@\"; do\n"
                               "  if [ \"$prev\" = -readpass ]; then stat -c 'mode %a' \"$a\" >>'" + log.string() +
                               "'; echo \"secret $a\" >>'" + log.string() + "'; fi\n"
                               "  prev=$a\n"
                               "done\n"
                               "exec /usr/bin/osslsigncode \"$@\"\n";
  fs::path tool = fixture.WriteFile("bin/osslsigncode", recorder);
  fs::permissions(tool, fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The recorder's folder comes first so that it is found before the real tool. The old PATH stays
  // behind it because the script needs stat from there.
  ScopedEnv searched("PATH", bin.string() + ":" + path);
  ScopedEnv pin(kSignPinVariable, kPin);
  BuildForm(fixture, kForms[0], token);
  const std::string calls = ReadBytes(log);
  EXPECT_EQ(calls.find(kPin), std::string::npos) << "the PIN was on osslsigncode's command line:\n" << calls;
  std::size_t signs = 0, privateFiles = 0;
  // The search text follows the argument order of SignArguments, so changing that order makes this
  // count zero. Moving on by one character after each hit keeps find from returning the same place
  // forever.
  for (std::size_t at = 0; (at = calls.find("sign -pkcs11module", at)) != std::string::npos; ++at) ++signs;
  for (std::size_t at = 0; (at = calls.find("mode 600\n", at)) != std::string::npos; ++at) ++privateFiles;
  EXPECT_EQ(signs, 5u) << "four carried programs and the setup:\n" << calls;
  // Mode 600 lets only the owner read and write. Equal counts mean that every signing call had
  // such a file, not just one of them.
  EXPECT_EQ(privateFiles, signs) << "the PIN file was missing or readable by others:\n" << calls;
  std::istringstream lines(calls);
  // The prefix "secret " is seven characters long, so substr(7) is the path alone.
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("secret "))
      EXPECT_FALSE(fs::exists(line.substr(7))) << "the PIN file was left: " << line;
  EXPECT_TRUE(Verifies(fixture.Root() / "appended.exe", token.KeyCertificate));
}

TEST_F(TokenSigning, APinFileSignsAndAWrongPinStopsTheBuildWithoutASetupOrThePin) {
  // This test sets no PIN variable, so the PIN has to come from the file.
  const fs::path pinFile = fixture.WriteFile("pin.txt", kPin);
  SigningOptions byFile = token;
  byFile.PinFile = pinFile;
  BuildForm(fixture, kForms[0], byFile);
  EXPECT_TRUE(Verifies(fixture.Root() / "appended.exe", token.KeyCertificate));

  const std::string wrong = "wrong-pin-4412";
  SigningOptions bad = token;
  bad.PinFile = fixture.WriteFile("wrong.txt", wrong);
  const FormCase c{"wrong", SetupForm::Appended, 0, "wrong.exe", "wrong.exe"};
  try {
    BuildForm(fixture, c, bad);
    ADD_FAILURE() << "a wrong PIN signed";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    // unpack.dll is the first carried program, so a wrong PIN already fails there, before the
    // setup itself is signed.
    EXPECT_NE(message.find("signing unpack.dll failed"), std::string::npos) << message;
    EXPECT_NE(message.find("libengine-pkcs11-openssl"), std::string::npos) << message;
    EXPECT_EQ(message.find(wrong), std::string::npos) << "the PIN is in the message: " << message;
  }
  EXPECT_FALSE(fs::exists(fixture.Root() / "wrong.exe")) << "an unsigned setup was left";
}

// A signing command, as a signing service's tool is used: here a script
// that records each path it is given and signs that file in place with a
// PKCS#12 file.
class CommandSigning : public ::testing::Test {
 protected:
  // The PKCS#12 options serve only to fill in the script; the builds are given the command. The
  // script signs into a second file and moves it over the first only if signing succeeded, so a
  // failure leaves the input untouched and its status becomes the script's.
  CommandSigning() {
    fixture.UseSignableRuntime();
    fixture.WriteRichProduct(1);
    p12 = MakeCertificate(fixture.Root() / "cert", "Anz Service Signer");
    const std::string script = "#!/bin/sh\n"
                               "printf '%s\\n' \"$1\" >>'" + log().string() + "'\n"
                               "osslsigncode sign -pkcs12 '" + p12.Certificate.string() + "' -readpass '" +
                               p12.PasswordFile.string() + "' -h sha256 -in \"$1\" -out \"$1.signed\" >/dev/null && "
                               "mv \"$1.signed\" \"$1\"\n";
    fs::permissions(fixture.WriteFile("service-sign", script), fs::perms::owner_all);
    command.Command = Quoted(fixture.Root() / "service-sign") + " {file}";
  }
  fs::path log() const { return fixture.Root() / "service.log"; }
  // Reading the log also deletes it, so the next build starts counting from zero. Call it once
  // after each build and keep the result, as a second call would find no log.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    std::istringstream lines(ReadBytes(log()));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    fs::remove(log());
    return calls;
  }
  // Verification takes the PEM certificate, while the script signs with the PKCS#12 file made
  // along with it.
  fs::path Certificate() const { return fixture.Root() / "cert" / "cert.pem"; }
  ToolsFixture fixture;
  SigningOptions p12, command;
};

TEST_F(CommandSigning, OneCallPerCarriedProgramThenTheSetupAndEveryResultVerifies) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.name);
    BuildForm(fixture, c, command);
    const std::vector<std::string> calls = Calls();
    // Stops the test before the fixed indexes below could run past the end.
    ASSERT_EQ(calls.size(), 5u);
    // Only the file name is compared, which leaves open the folder in which the carried programs
    // are signed.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(fs::path(calls[i]).filename(), kCarried[i]) << calls[i];
    EXPECT_EQ(fs::path(calls[4]), fs::absolute(fixture.Root() / c.setup)) << "the setup is not signed last, in place";
    ExpectAllSigned(fixture.Root() / c.output, fixture.Root() / c.setup, Certificate(), "Anz Service Signer",
                    fixture.Root() / (std::string(c.name) + "-extracted"));
  }
}

TEST_F(CommandSigning, AFileNameIsNeverReadByTheShell) {
  // Holds a space, a semicolon, both kinds of command substitution and a single quote. Pasted
  // unquoted into a script, the part after the first semicolon would run touch and create the file
  // pwned.
  const std::string name = "a b;touch pwned;$(touch pwned2)'`touch pwned3`.exe";
  const FormCase c{"hostile", SetupForm::Appended, 0, name.c_str(), name.c_str()};
  // In the fixture's folder, where a command the shell read out of the name would leave its marker.
  struct InFolder {
    // The initializer runs before the constructor's body, so this is the folder from before the
    // change. The current folder belongs to the whole process, and the destructor restores it even
    // when an ASSERT leaves the test early.
    fs::path Saved = fs::current_path();
    explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(Saved); }
  } inRoot(fixture.Root());
  BuildForm(fixture, c, command);
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(fs::path(calls[4]), fs::absolute(fixture.Root() / name));
  for (const char* marker : {"pwned", "pwned2", "pwned3"}) EXPECT_FALSE(fs::exists(fixture.Root() / marker)) << marker;
  EXPECT_TRUE(Verifies(fixture.Root() / name, Certificate()));
}

TEST_F(CommandSigning, AFailingCommandEndsTheBuildWithItsOutputAndExitStatus) {
  // In the first row # turns {file} into a shell comment, which keeps the required placeholder
  // without using it. The second row signs the libraries and Uninstall.exe properly and exits with
  // 7 for any other .exe, so the failure comes after four successes. In the third, true ends with
  // status 0 and leaves the file as it was, so only a look at the file itself can reveal the
  // missing signature.
  const struct {
    const char* name;
    std::string command;
    bool commandError;  // SignCommandError with status 7, else a plain error
    const char* text;
  } cases[] = {
      {"fails", "echo 'the service refused: quota' >&2; exit 7 # {file}", true, "the service refused: quota"},
      {"fails on the setup only",
       "case {file} in *.exe) case {file} in */Uninstall.exe) ;; *) echo no setup; exit 7;; esac;; esac; " +
           command.Command,
       true, "no setup"},
      {"ends well but signs nothing", "true {file}", false, "carries no signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SigningOptions failing;
    failing.Command = c.command;
    const FormCase form{"failing", SetupForm::Appended, 0, "failing.exe", "failing.exe"};
    try {
      BuildForm(fixture, form, failing);
      ADD_FAILURE() << "the build succeeded";
    } catch (const SignCommandError& e) {
      // The first matching handler runs, so a SignCommandError ends up here and other runtime
      // errors go to the handler below. Each handler checks that the row expected its kind.
      EXPECT_TRUE(c.commandError) << e.what();
      EXPECT_EQ(e.ExitCode, 7);
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("exit status 7"), std::string::npos) << e.what();
    } catch (const std::runtime_error& e) {
      EXPECT_FALSE(c.commandError) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(fixture.Root() / "failing.exe")) << "an unsigned setup was left";
    // Clears the paths logged by the second row, which runs the real script for the carried
    // programs. Where the script never ran there is no log, and fs::remove simply returns false.
    fs::remove(log());
  }
}

// With no signing options the carried programs must come through byte for byte, both in the
// package header and after extraction.
TEST(UnsignedBuild, CarriedProgramsArePackedAsGivenAndListedAsUnsigned) {
  ToolsFixture fixture;
  fixture.UseSignableRuntime();
  fixture.Build(fixture.WriteRichProduct(1), fixture.Root() / "setup.exe");
  PackageFile package(fixture.Root() / "setup.exe");
  EXPECT_TRUE(package.Header().UnpackLibrary == TinyProgram());
  EXPECT_TRUE(package.Header().Uninstaller == TinyProgram());
  const std::string listing = Listing(fixture.Root() / "setup.exe");
  // The newline on both sides makes this match a whole line, so nothing may follow "none".
  for (const char* name : kCarried)
    EXPECT_NE(listing.find("\nsignature of " + std::string(name) + ": none\n"), std::string::npos) << listing;
  std::ostringstream out;
  ExtractPackage(package, fixture.Root() / "out", out);
  const Bytes tiny = TinyProgram();
  EXPECT_EQ(ReadBytes(fixture.Root() / "out" / kRuntimeFolder / "codec.dll"), std::string(tiny.begin(), tiny.end()));
  EXPECT_NE(out.str().find("_runtime/Uninstall.exe\n"), std::string::npos) << out.str();
}

TEST(ExtractLayout, NoFileItemTakesACarriedProgramsPlace) {
  ToolsFixture fixture;
  fixture.WriteFile("product/x/unpack.dll", "a product file of that name");
  // The same source is placed twice. '_runtime' puts it exactly where the carried unpack.dll is
  // extracted, so it has to move aside; '_RUNTIME\sub' lies one folder deeper, where no carried
  // program goes, so it keeps its place and its case, with the backslash turned into a slash.
  // TOML's single quotes keep that backslash literal.
  BuildPlan plan = ReadManifest(fixture.WriteManifest(
      "[[files]]\nsource = \"x/unpack.dll\"\ndest = '_runtime'\n"
      "[[files]]\nsource = \"x/unpack.dll\"\ndest = '_RUNTIME\\sub'\n"));
  const std::vector<std::string> layout = ExtractLayout(plan.Config);
  ASSERT_EQ(layout.size(), 2u);
  EXPECT_EQ(layout[0], "_duplicates/0/unpack.dll") << "the product file would overwrite the carried unpack.dll";
  EXPECT_EQ(layout[1], "_RUNTIME/sub/unpack.dll");
}

}  // namespace
}  // namespace anz::tools::test
