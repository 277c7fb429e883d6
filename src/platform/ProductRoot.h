// Where the product's own registry entries go (its Uninstall key and its
// Run values): HKEY_LOCAL_MACHINE for a machine-wide install,
// HKEY_CURRENT_USER when it installs for the current user only. Start-up
// sets it once, when the package's scope is known.
#pragma once

#include <windows.h>

namespace anz {

void SetPerUserInstall(bool perUser);
bool PerUserInstall();
HKEY ProductRoot();
const char* ProductRootName();  // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"

}  // namespace anz
