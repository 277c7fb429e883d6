#include "engine/RegistryDefaultPath.h"

#include <windows.h>

#include "platform/RegistryRead.h"
#include "text/GbkText.h"

namespace anz {
namespace {

struct RootName {
  const char* Name;
  HKEY Key;
};

// Compared in this order; the first equal name selects the root.
const RootName kRootNames[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"HKEY_USERS", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
};

}  // namespace

std::string RegistryDefaultPath(const std::string& regKey, const std::string& regValue) {
  if (regKey.empty()) return {};
  TextList pieces;
  SplitText(regKey, "\\", pieces);
  HKEY root = HKEY_CURRENT_USER;
  for (const RootName& name : kRootNames) {
    if (!pieces.empty() && SameText(pieces.front(), name.Name)) {
      root = name.Key;
      break;
    }
  }
  // The first piece names the root, recognised or not; the rest is the subkey.
  if (!pieces.empty()) pieces.erase(pieces.begin());
  std::string value;
  if (!ReadRegistryString(root, JoinWithBackslash(pieces), regValue, value)) return {};
  return value;
}

std::string RegistryDefaultPath(const TCOMPILE_INSSEARCH_PARMS& parms) {
  return RegistryDefaultPath(parms.RegKey, parms.RegValue);
}

}  // namespace anz
