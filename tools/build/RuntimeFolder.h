// Where setup-build finds the runtime it puts into every setup (Setup.exe,
// Uninstall.exe and the helper libraries) when the command line names none.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "common/ProgramArchitecture.h"

namespace anz::tools {

namespace fs = std::filesystem;

// The folders tried, in order, for a tool in `toolFolder` building a setup
// of `arch`: `runtime` beside it (the Windows archive), then
// `../share/anzhuang/runtime` (an installed tree such as /usr), then the
// build's output in a build tree (`../../win32/bin` from `build/native/bin`).
// The x64 runtime lies in `runtime-x64` at the first two places and in the
// x86-64 build's `../../win64/bin`.
std::vector<fs::path> RuntimeCandidates(const fs::path& toolFolder, Architecture arch = Architecture::X86);

// The first candidate that holds Setup.exe.
std::optional<fs::path> FindRuntimeFolder(const fs::path& toolFolder, Architecture arch = Architecture::X86);

}  // namespace anz::tools
