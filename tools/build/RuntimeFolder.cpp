#include "build/RuntimeFolder.h"

namespace anz::tools {

std::vector<fs::path> RuntimeCandidates(const fs::path& toolFolder, Architecture arch) {
  const bool x64 = arch == Architecture::X64;
  const char* runtime = x64 ? "runtime-x64" : "runtime";
  return {(toolFolder / runtime).lexically_normal(),
          (toolFolder / ".." / "share" / "anzhuang" / runtime).lexically_normal(),
          (toolFolder / ".." / ".." / (x64 ? "win64" : "win32") / "bin").lexically_normal()};
}

std::optional<fs::path> FindRuntimeFolder(const fs::path& toolFolder, Architecture arch) {
  for (const fs::path& folder : RuntimeCandidates(toolFolder, arch)) {
    std::error_code error;
    if (fs::is_regular_file(folder / "Setup.exe", error)) return folder;
  }
  return std::nullopt;
}

}  // namespace anz::tools
