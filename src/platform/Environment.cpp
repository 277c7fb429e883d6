/*
 * Both lookups give an empty string on failure and pass what they find through SystemPathToGbk.
 */
#include "platform/Environment.h"

#include <windows.h>
#include <shlobj.h>

#include "text/Encoding.h"
#include "text/SystemNames.h"

namespace anz {

std::string EnvironmentVariable(const std::string& name) {
  std::wstring wideName = GbkToWide(name);
  // This size counts the terminating null, the second call's length does not, so a value that grew
  // in between shows as length >= size.
  DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  if (length == 0 || length >= size) return {};
  value.resize(length);
  return SystemPathToGbk(value);
}

std::string SpecialFolderPath(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) return {};
  return SystemPathToGbk(path);
}

}  // namespace anz
