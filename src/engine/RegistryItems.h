// The configured registry items: their root names, the two hexadecimal
// decoders, writing one item, the registry step of the run, and importing a
// registry script with the registry editor.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/CompileInfo.h"
#include "config/Records.h"
#include "engine/InstallParms.h"
#include "engine/UnsLib.h"
#include "engine/VirtualFolder.h"
#include "platform/RegistryRootKey.h"
#include "uninstall/RemovalPlan.h"

namespace anz {

// The root key for a name of RegistryRootNames (ASCII letters folded); any
// other name gives HKEY_CURRENT_USER.
HKEY RegistryRootByName(std::string_view name);

// Root and subkey of a KeyPath "label\root name\subkey", read as the
// uninstaller reads the recorded path (RegistryRootOfKeyPath).
HKEY RegistryRootOf(std::string_view keyPath);
std::string RegistrySubkeyOf(std::string_view keyPath);

// Every character is one hexadecimal position (anything but 0-9, A-F, a-f
// counts as 0); the sum wraps, so the low 32 bits are those of the last
// eight characters.
std::int64_t HexToInt(std::string_view text);

// Pairs of characters from the left, one byte each; an odd text is padded
// with "0".
std::vector<std::uint8_t> HexToBytes(std::string_view text);

// Writes one item. String items get their ValueName and ValueData
// macro-expanded ("[安装文件夹]", "[Windwos]") and stored back. False when
// the key cannot be opened (nothing is written); a value write the registry
// refuses throws Error.
bool WriteRegistryItem(TCOMPILE_REG_DATA& item, const std::string& installFolder,
                       const FolderEnvironment& environment);

// The registry step of the run: every item in list order, each written one
// recorded for uninstall as it stands after its write.
void WriteRegistryItems(TCompileInfo& config, const TINSTALL_PROCESS_PARMS& parms, TUnsLib& uns,
                        const FolderEnvironment& environment);
void WriteRegistryItems(TCompileInfo& config, const TINSTALL_PROCESS_PARMS& parms, TUnsLib& uns);

// Runs regedit.exe from the Windows folder with /s "path" and waits for it (at most `timeoutMs`, keeping
// the windows alive) so that the caller may delete the script afterwards.
// True when the editor ended within the time.
bool ImportRegFile(const std::string& path, std::uint32_t timeoutMs = 60000);

}  // namespace anz
