// The Windows key of a registry root, for the engine and the uninstaller.
#pragma once

#include <windows.h>

#include "uninstall/RemovalPlan.h"

namespace anz {

inline HKEY RegistryKeyOf(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegistryRoot::Users: return HKEY_USERS;
    case RegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
    case RegistryRoot::CurrentUser: break;
  }
  return HKEY_CURRENT_USER;
}

}  // namespace anz
