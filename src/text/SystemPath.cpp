// SystemPathToGbk in its own file: the uninstaller converts every folder it
// takes from the system with it, without bringing NewGuidName's ole32 along.
#include "text/SystemNames.h"

#ifdef _WIN32
#include <windows.h>

#include <optional>

#include "text/Encoding.h"

namespace anz {

std::string SystemPathToGbk(const std::wstring& path) {
  if (std::optional<std::string> exact = WideToGbkExact(path)) return *exact;
  const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (n == 0) return std::string();
  std::wstring shortPath(n, L'\0');
  const DWORD written = GetShortPathNameW(path.c_str(), shortPath.data(), n);
  if (written == 0 || written >= n) return std::string();
  shortPath.resize(written);
  return WideToGbkExact(shortPath).value_or(std::string());
}

}  // namespace anz
#endif
