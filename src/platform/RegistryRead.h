// Reading one string value from the registry.
#pragma once

#include <windows.h>

#include <string>

namespace anz {

// Opens `subkey` under `root` without creating it, asking for full access,
// and reads `valueName` (empty: the key's default value). False when the key
// cannot be opened. An absent value, and a value that is not a string
// (REG_SZ or REG_EXPAND_SZ, taken as stored), read as empty.
bool ReadRegistryString(HKEY root, const std::string& subkey, const std::string& valueName,
                        std::string& value);

}  // namespace anz
