// For whom a product installs: the whole machine (the Program Files folder,
// HKEY_LOCAL_MACHINE, administrator rights) or the current user alone (the
// user's own programs folder and hive, no elevation). The package's setting
// "Compile" / "安装范围" says which the author allows; the switches
// /ALLUSERS and /CURRENTUSER choose where it allows both. Pure, shared by
// Setup.exe and setup-build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/CompileInfo.h"

namespace anz {

enum class InstallScope : std::uint8_t { Machine, User };

// The package's setting "Compile" / "安装范围".
std::string ScopeSetting(const TCompileInfo& config);

// "machine" or "user", as the log and the manifests write it.
const char* ScopeName(InstallScope scope);

// The setting: "machine" (or empty), "user" or "either" (ASCII case folded);
// a value this runtime does not know installs for the machine, as older
// runtimes do. "either" takes the machine unless /CURRENTUSER. Returns the
// problem (empty when none): both switches, or a switch asking for a scope
// the package does not offer.
std::string ChooseInstallScope(std::string_view setting, bool allUsers, bool currentUser, InstallScope& scope);

// Whether the setting offers the scope (for the manifest's installer entries).
bool OffersScope(std::string_view setting, InstallScope scope);

// What a package that installs for the current user must not hold, one
// line each (empty when nothing): registry items under HKEY_LOCAL_MACHINE,
// files to be registered as services or with regsvr32. Each needs the
// machine and administrator rights.
std::string UserScopeProblems(const TCompileInfo& config);

}  // namespace anz
