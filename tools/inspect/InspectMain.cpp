// setup-inspect: list, test, extract and dump a package; read an uninstall
// data file.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "common/HostPaths.h"
#include "common/IconFile.h"
#include "common/Sha256.h"
#include "common/Utf8Text.h"
#include "inspect/InspectCommands.h"
#include "inspect/InstallerManifest.h"
#include "inspect/ManifestDump.h"
#include "inspect/PackageArchitecture.h"
#include "inspect/UninstallLog.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace anz::tools;

// Each subcommand stores its arguments in the locals below, and the branches after parsing act on
// the one that was given. The exit status is 0 on success, 1 when a test finds problems or cannot
// finish, and 2 for an error in another subcommand. Usage errors and --help return from
// CLI11_PARSE with that library's own status.
int main(int argc, char** argv) {
#ifdef _WIN32
  // The output is UTF-8, and a console set to another code page would show Chinese names garbled.
  SetConsoleOutputCP(CP_UTF8);
#endif
  CLI::App app{"setup-inspect " ANZ_VERSION ": lists, tests, extracts and dumps setup packages"};
  app.set_version_flag("--version", "setup-inspect " ANZ_VERSION);
  // Exactly one subcommand is accepted, so at most one of the parsed() tests below is true.
  app.require_subcommand(1);
  // Several subcommands bind the same variables, which works because only one of them is parsed in
  // a run.
  std::string file, output, url;
  bool json = false;

  CLI::App* list = app.add_subcommand("list", "files, registry items, shortcuts, components, pages and settings");
  list->add_option("file", file, "setup program, _Setup.dat, media folder or bare container")->required();
  CLI::App* test = app.add_subcommand("test", "decode every chunk and check every size; exit status 1 when damaged");
  test->add_option("file", file, "the package")->required();
  CLI::App* extract = app.add_subcommand("extract", "write every file, product and support, below a folder");
  extract->add_option("file", file, "the package")->required();
  extract->add_option("-o,--output", output, "the folder to write into")->required();
  CLI::App* dump = app.add_subcommand("dump", "the configuration as a TOML manifest (sources as extract lays them out)");
  dump->add_option("file", file, "the package")->required();
  dump->add_option("-o,--output", output, "write the manifest here instead of to standard output");
  CLI::App* log = app.add_subcommand("uninstall-log", "read an uninstall data file (.log)");
  log->add_option("file", file, "the uninstall data file")->required();
  log->add_flag("--json", json, "print JSON");
  CLI::App* icon = app.add_subcommand("icon", "write the main icon of a program (a setup, an uninstaller) as an .ico file");
  icon->add_option("file", file, "the program")->required();
  icon->add_option("-o,--output", output, "the icon file to write")->required();
  CLI::App* installer =
      app.add_subcommand("manifest", "an installer manifest (YAML) for a package manager: switches, exit codes, product code");
  installer->add_option("file", file, "the setup program")->required();
  installer->add_option("--url", url, "where the setup is published");
  installer->add_option("-o,--output", output, "write the manifest here instead of to standard output");
  // The options keep references to these strings, so they have to outlive the parse.
  std::string outDir, license, description;
  installer->add_option("--out-dir", outDir, "write the whole manifest set a submission takes (version, default "
                                             "locale, installer) into this folder")
      ->excludes("--output");
  installer->add_option("--license", license, "the product's licence, for the default-locale manifest (with --out-dir)");
  installer->add_option("--description", description,
                        "a short description of the product, for the default-locale manifest (with --out-dir)");
  CLI11_PARSE(app, argc, argv);

  try {
    fs::path path = PathFromUtf8(file);
    // The uninstall log and the icon are handled before the package is opened, because their input
    // need not be a package.
    if (log->parsed()) {
      std::string bytes = ReadWholeFile(path);
      anz::UninstallData data =
          anz::DecodeUninstallFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      json ? PrintUninstallLogJson(data, std::cout) : PrintUninstallLog(data, std::cout);
      return 0;
    }
    if (icon->parsed()) {
      std::string bytes = ReadWholeFile(path);
      std::vector<IconImage> images = MainIcon(ReadResources(Bytes(bytes.begin(), bytes.end())));
      // Checked before anything is written, so a program without an icon leaves no output file
      // behind.
      if (images.empty()) throw std::runtime_error("the program has no icon");
      Bytes ico = WriteIconFile(images);
      WriteWholeFile(PathFromUtf8(output), ico.data(), ico.size());
      return 0;
    }
    // TestPackageAt opens the package itself. Opening it here first would let a damaged one fail
    // before its media digests could be looked at.
    if (test->parsed()) return TestPackageAt(path, std::cout) ? 0 : 1;
    PackageFile package(path);
    if (list->parsed()) ListPackage(package, std::cout);
    if (extract->parsed()) ExtractPackage(package, PathFromUtf8(output), std::cout);
    if (dump->parsed()) {
      // An architecture that cannot be told is dumped as X86. The installer manifest below refuses
      // such a package instead.
      std::string manifest = DumpManifest(package.Config(), package.Mode(),
                                          ReadPackageArchitecture(package).Arch.value_or(Architecture::X86));
      if (output.empty()) std::cout << manifest;
      else WriteWholeFile(PathFromUtf8(output), manifest.data(), manifest.size());
    }
    if (installer->parsed()) {
      // Only the default-locale manifest holds these two, so without --out-dir they would be
      // dropped unnoticed.
      if (outDir.empty() && (!license.empty() || !description.empty()))
        throw std::runtime_error("--license and --description go with --out-dir");
      // A hash makes sense only for one self-contained file. For a media folder it stays empty,
      // and the manifest then carries a remark in place of InstallerSha256.
      const bool single = fs::is_regular_file(path) && package.Form() != PackageForm::Media;
      InstallerFacts facts{PathToUtf8(path.filename()), single ? Sha256OfFile(path) : std::string(), url};
      const PackageArchitecture arch = ReadPackageArchitecture(package);
      // Mismatches stop the manifest even when an architecture was found, since the Architecture
      // key can state only one.
      if (!arch.Arch || !arch.Mismatches.empty())
        throw std::runtime_error("the architecture of the setup is " + ArchitectureText(arch));
      facts.Architecture = ArchitectureName(*arch.Arch);
      facts.License = license;
      facts.Description = description;
      std::vector<std::string> missing = MissingFields(facts);
      if (outDir.empty()) {
        std::string text = InstallerManifest(package.Config(), facts);
        if (output.empty()) std::cout << text;
        else WriteWholeFile(PathFromUtf8(output), text.data(), text.size());
      } else {
        const fs::path folder = PathFromUtf8(outDir);
        fs::create_directories(folder);
        // The whole set is built before the first file is written, so an address that
        // InstallerManifest rejects leaves no partial set in the folder.
        for (const ManifestFile& manifestFile : ManifestSet(package.Config(), facts)) {
          WriteWholeFile(folder / PathFromUtf8(manifestFile.Name), manifestFile.Text.data(), manifestFile.Text.size());
          std::cout << PathToUtf8(folder / PathFromUtf8(manifestFile.Name)) << "\n";
        }
        // The locale fields matter only when the locale manifest is written, so they are added in
        // this branch alone.
        for (const std::string& field : MissingLocaleFields(package.Config(), facts)) missing.push_back(field);
      }
      // These remarks go to standard error, which keeps a manifest printed to standard output
      // usable in a pipe. They do not change the exit status.
      for (const std::string& field : missing)
        std::fprintf(stderr, "setup-inspect: the manifest is not complete: the package manager requires %s\n",
                     field.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "setup-inspect: %s: %s\n", file.c_str(), Printable(e.what()).c_str());
    // For test, a package that cannot be opened counts as damaged, the same as one with problems.
    return test->parsed() ? 1 : 2;
  }
  return 0;
}
