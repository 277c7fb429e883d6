/*
 * Looks folder variables up in the process environment; the per-user variant answers PROGRAMFILES
 * itself and passes other names on.
 */
#include "engine/SystemFolderEnvironment.h"

#include <shlobj.h>

#include "engine/Shortcuts.h"
#include "platform/Environment.h"
#include "text/GbkText.h"

namespace anz {

std::string SystemFolderEnvironment::Variable(const std::string& name) const {
  return EnvironmentVariable(name);
}

std::string UserFolderEnvironment::Variable(const std::string& name) const {
  if (!SameText(name, "PROGRAMFILES")) return SystemFolderEnvironment::Variable(name);
  const std::string local = GetSpecialFolder(CSIDL_LOCAL_APPDATA);
  // An empty folder stays empty, as the suffix alone would name "\Programs" at a drive's root.
  return local.empty() ? local : local + "\\Programs";
}

}  // namespace anz
