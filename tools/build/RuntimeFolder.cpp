#include "build/RuntimeFolder.h"

namespace anz::tools {

std::vector<fs::path> RuntimeCandidates(const fs::path& toolFolder) {
  return {(toolFolder / "runtime").lexically_normal(),
          (toolFolder / ".." / "share" / "anzhuang" / "runtime").lexically_normal(),
          (toolFolder / ".." / ".." / "win32" / "bin").lexically_normal()};
}

std::optional<fs::path> FindRuntimeFolder(const fs::path& toolFolder) {
  for (const fs::path& folder : RuntimeCandidates(toolFolder)) {
    std::error_code error;
    if (fs::is_regular_file(folder / "Setup.exe", error)) return folder;
  }
  return std::nullopt;
}

}  // namespace anz::tools
