// Where setup-build finds the runtime it puts into every setup (Setup.exe,
// Uninstall.exe and the helper libraries) when the command line names none.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace anz::tools {

namespace fs = std::filesystem;

// The folders tried, in order, for a tool in `toolFolder`: `runtime` beside
// it (the Windows archive), `../share/anzhuang/runtime` (an installed tree
// such as /usr), then the 32-bit build's output in a build tree
// (`../../win32/bin` from `build/native/bin`).
std::vector<fs::path> RuntimeCandidates(const fs::path& toolFolder);

// The first candidate that holds Setup.exe.
std::optional<fs::path> FindRuntimeFolder(const fs::path& toolFolder);

}  // namespace anz::tools
