// The install folder of an existing installation, read from the registry.
#pragma once

#include <string>

#include "config/InstallSearchParms.h"

namespace anz {

// `regKey` is a root key name, a backslash and the subkey path; `regValue`
// names the value (empty: the key's default value). The root names are
// compared with ASCII letters folded; any other first piece (an
// abbreviation such as "HKLM" included) leaves HKEY_CURRENT_USER as the
// root; the pieces after the first always form the subkey. Empty when `regKey` is
// empty, the key cannot be opened, or the value is absent or is not a
// string (a DWORD or binary value is treated as "not found").
std::string RegistryDefaultPath(const std::string& regKey, const std::string& regValue);
// The same with RegKey and RegValue of the search parameters.
std::string RegistryDefaultPath(const TCOMPILE_INSSEARCH_PARMS& parms);

}  // namespace anz
