// setup-build: a manifest in, a finished setup out.
#include <cstdio>
#include <exception>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "build/RuntimeFolder.h"
#include "build/SetupBuilder.h"
#include "common/HostPaths.h"
#include "common/Progress.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace anz::tools;

// The runtime folder of the architecture found from the tool's own place;
// an error naming the folders tried when there is none.
fs::path RuntimeFolder(Architecture arch) {
  // The search starts from where the tool itself lies, not from the current folder, so the same
  // command finds the same runtime wherever it is run.
  fs::path toolFolder = RunningProgramPath().parent_path();
  if (std::optional<fs::path> found = FindRuntimeFolder(toolFolder, arch)) return *found;
  // The candidates are listed only once the search has failed; each goes on a line of its own, so
  // the user sees where a runtime folder could be put.
  std::string tried;
  for (const fs::path& folder : RuntimeCandidates(toolFolder, arch)) tried += "\n  " + PathToUtf8(folder);
  throw std::runtime_error(std::string("no ") + ArchitectureName(arch) + " runtime (Setup.exe) found in" + tried +
                           "\nname it with --stub and --helpers");
}

}  // namespace

// Options are parsed first, outside the try; then the plan is read, overridden, completed and
// written. The exit code is 0 for a written setup, 1 for a reported error, and the signing
// command's own code when that command failed.
int main(int argc, char** argv) {
#ifdef _WIN32
  // Messages carry paths and manifest text as UTF-8; under the console's usual code page, Chinese
  // names in them would come out garbled.
  SetConsoleOutputCP(CP_UTF8);
#endif
  CLI::App app{"setup-build " ANZ_VERSION ": builds a Windows setup program from a TOML manifest"};
  app.set_version_flag("--version", "setup-build " ANZ_VERSION);
  app.footer("Without --stub and --helpers the runtime comes from runtime/ beside the tool,\n"
             "../share/anzhuang/runtime, or ../../win32/bin in a build tree; for an x64 setup\n"
             "from runtime-x64/, ../share/anzhuang/runtime-x64 or ../../win64/bin.\n"
             "SOURCE_DATE_EPOCH, when set, caps every file time the setup records.\n"
             "Manifest reference: /usr/share/doc/anzhuang/docs/manifest.md (docs/ in the Windows archive).");
  // An empty string means the option was not given. The texts stay UTF-8 here and become paths
  // only inside the try, where a failing conversion is reported like other errors.
  std::string manifest, output, stub, helpers, uninstaller;
  std::string arch;
  // Zero stands for "not given", so --volume-size 0 leaves the manifest's volume size in force.
  std::uint64_t volumeSize = 0;
  unsigned threads = 0;
  app.add_option("manifest", manifest, "the manifest (UTF-8 TOML)")->required();
  app.add_option("-o,--output", output,
                 "the setup program to write, or with a volume size the media folder")->required();
  app.add_option("--stub", stub, "the setup program (Setup.exe) to put the package behind");
  app.add_option("--helpers", helpers, "the folder holding unpack.dll, codec.dll and music.dll");
  app.add_option("--uninstaller", uninstaller, "the uninstall program the package carries (default: Uninstall.exe beside the helper libraries when the manifest enables the uninstaller)");
  app.add_option("--arch", arch, "x86 (a 32-bit setup) or x64 (a 64-bit one: native Program Files and registry "
                                 "view); default: the manifest's build.arch, else the --stub's machine type, else x86")
      ->check(CLI::IsMember({"x86", "x64"}));
  app.add_option("--volume-size", volumeSize,
                 "build a media folder with volumes of at most this many bytes (at least 65536)");
  app.add_option("--threads", threads, "blocks encoded at once (default: one per processor; the output is the same)");
  std::string form, certificate, passwordFile, pkcs11Module, keyCertificate, pinFile;
  // The text fields are bound to their options directly; the path fields are filled from the
  // strings above after parsing.
  SigningOptions signing;
  app.add_option("--form", form, "appended (the package behind the setup program, the default) or resource "
                                 "(the package as the program's resource MEDIA)")
      ->check(CLI::IsMember({"appended", "resource"}));
  app.add_option("--sign", certificate, "sign every program the setup carries, then the setup, with this "
                                        "PKCS#12 certificate (.p12/.pfx) by osslsigncode, SHA-256");
  app.add_option("--sign-password-file", passwordFile,
                 "the file holding the certificate's password (else the environment variable ANZ_SIGN_PASSWORD)");
  app.add_option("--sign-pkcs11-module", pkcs11Module,
                 "sign as --sign does, with a key in a token or HSM through this PKCS#11 library");
  app.add_option("--sign-key", signing.Key, "the token's key as a PKCS#11 URI (pkcs11:token=...;object=...)");
  app.add_option("--sign-cert", keyCertificate, "the certificate (and chain) of the token's key, PEM or DER");
  app.add_option("--sign-pin-file", pinFile, "the file holding the token's PIN (else the environment variable ANZ_SIGN_PIN)");
  app.add_option("--sign-command", signing.Command,
                 "sign with your own tool: a command run by /bin/sh (cmd.exe on Windows) once per program, {file} "
                 "standing for its path (the carried programs first, the setup last); it signs the file in place");
  app.add_option("--timestamp", signing.Timestamp, "an RFC 3161 time-stamping server (without it no network is used)");
  app.add_option("--sign-name", signing.Name, "the description the signature gives the program");
  app.add_option("--sign-url", signing.Url, "the web page the signature names");
  // The macro returns from main by itself on a parse error and for --help and --version, so
  // nothing below runs then.
  CLI11_PARSE(app, argc, argv);

  try {
    if (!certificate.empty()) signing.Certificate = PathFromUtf8(certificate);
    if (!passwordFile.empty()) signing.PasswordFile = PathFromUtf8(passwordFile);
    if (!pkcs11Module.empty()) signing.Pkcs11Module = PathFromUtf8(pkcs11Module);
    if (!keyCertificate.empty()) signing.KeyCertificate = PathFromUtf8(keyCertificate);
    if (!pinFile.empty()) signing.PinFile = PathFromUtf8(pinFile);
    // Checked before the manifest is read, so that a bad set of options ends the run before any
    // building starts.
    CheckSigningOptions(signing);
    BuildPlan plan = ReadManifest(PathFromUtf8(manifest));
    // From here the command line wins over the manifest, but only for options that were given.
    if (volumeSize != 0) plan.VolumeSize = volumeSize;
    if (!form.empty()) plan.Form = form == "resource" ? SetupForm::Resource : SetupForm::Appended;
    // ReadManifest makes the same check on the manifest alone. It is repeated because either half
    // may come from the command line: a manifest with form = "resource" run with --volume-size
    // 1000000 is stopped only here.
    if (plan.Form == SetupForm::Resource && plan.VolumeSize != 0)
      throw std::runtime_error("the resource form is one program: it takes no volume size");
    plan.Threads = threads;
    // The architecture has to be settled before the paths below, since the default runtime folder
    // depends on it.
    plan.Arch = ChooseArchitecture(plan, arch, stub.empty() ? fs::path() : PathFromUtf8(stub));
    // The two defaults are independent: with only --stub given, the helpers still come from the
    // runtime folder. With both given, RuntimeFolder is not called and no runtime has to be
    // present.
    fs::path stubPath = stub.empty() ? RuntimeFolder(plan.Arch) / "Setup.exe" : PathFromUtf8(stub);
    fs::path helperFolder = helpers.empty() ? RuntimeFolder(plan.Arch) : PathFromUtf8(helpers);
    // Follows the helper folder because the uninstall program is looked for relative to it when no
    // path was named.
    fs::path uninstallerPath =
        ChooseUninstaller(plan, uninstaller.empty() ? fs::path() : PathFromUtf8(uninstaller), helperFolder);
    RuntimeImages images = LoadRuntimeImages(stubPath, helperFolder, uninstallerPath, plan.Arch);
    ProgressBar bar("building");
    // The callback holds the bar by reference; the bar is declared before the call and so outlives
    // it.
    WriteSetup(plan, images, PathFromUtf8(output),
               [&](std::uint64_t done, std::uint64_t total) { bar.Update(done, total); }, signing);
  } catch (const SignCommandError& e) {
    // Handlers are tried in the order written, so this one stands before the general one, where
    // the command's exit code would be lost to a plain 1.
    std::fprintf(stderr, "setup-build: %s\n", e.what());
    return e.ExitCode;  // the signing command's own
  } catch (const std::exception& e) {
    std::fprintf(stderr, "setup-build: %s\n", e.what());
    return 1;
  }
  return 0;
}
