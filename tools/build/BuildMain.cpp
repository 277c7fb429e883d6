// setup-build: a manifest in, a finished setup out.
#include <cstdio>
#include <exception>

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

// The runtime folder found from the tool's own place; an error naming the
// folders tried when there is none.
fs::path RuntimeFolder() {
  fs::path toolFolder = RunningProgramPath().parent_path();
  if (std::optional<fs::path> found = FindRuntimeFolder(toolFolder)) return *found;
  std::string tried;
  for (const fs::path& folder : RuntimeCandidates(toolFolder)) tried += "\n  " + PathToUtf8(folder);
  throw std::runtime_error("no runtime (Setup.exe) found in" + tried + "\nname it with --stub and --helpers");
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
#endif
  CLI::App app{"setup-build " ANZ_VERSION ": builds a Windows setup program from a TOML manifest"};
  app.set_version_flag("--version", "setup-build " ANZ_VERSION);
  app.footer("Without --stub and --helpers the runtime comes from runtime/ beside the tool,\n"
             "../share/anzhuang/runtime, or ../../win32/bin in a build tree.\n"
             "SOURCE_DATE_EPOCH, when set, caps every file time the setup records.\n"
             "Manifest reference: /usr/share/doc/anzhuang/docs/manifest.md (docs/ in the Windows archive).");
  std::string manifest, output, stub, helpers, uninstaller;
  std::uint64_t volumeSize = 0;
  unsigned threads = 0;
  app.add_option("manifest", manifest, "the manifest (UTF-8 TOML)")->required();
  app.add_option("-o,--output", output,
                 "the setup program to write, or with a volume size the media folder")->required();
  app.add_option("--stub", stub, "the setup program (Setup.exe) to put the package behind");
  app.add_option("--helpers", helpers, "the folder holding unpack.dll, codec.dll and music.dll");
  app.add_option("--uninstaller", uninstaller, "the uninstall program the package carries (default: Uninstall.exe beside the helper libraries when the manifest enables the uninstaller)");
  app.add_option("--volume-size", volumeSize,
                 "build a media folder with volumes of at most this many bytes (at least 65536)");
  app.add_option("--threads", threads, "blocks encoded at once (default: one per processor; the output is the same)");
  CLI11_PARSE(app, argc, argv);

  try {
    BuildPlan plan = ReadManifest(PathFromUtf8(manifest));
    if (volumeSize != 0) plan.VolumeSize = volumeSize;
    plan.Threads = threads;
    fs::path stubPath = stub.empty() ? RuntimeFolder() / "Setup.exe" : PathFromUtf8(stub);
    fs::path helperFolder = helpers.empty() ? RuntimeFolder() : PathFromUtf8(helpers);
    fs::path uninstallerPath =
        ChooseUninstaller(plan, uninstaller.empty() ? fs::path() : PathFromUtf8(uninstaller), helperFolder);
    RuntimeImages images = LoadRuntimeImages(stubPath, helperFolder, uninstallerPath);
    ProgressBar bar("building");
    WriteSetup(plan, images, PathFromUtf8(output),
               [&](std::uint64_t done, std::uint64_t total) { bar.Update(done, total); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "setup-build: %s\n", e.what());
    return 1;
  }
  return 0;
}
