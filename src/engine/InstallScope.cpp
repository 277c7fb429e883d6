/*
 * Settles the install scope from the package's setting and the two switches, and lists what in a
 * configuration rules out a per-user install. Nothing is kept between calls, and problems come
 * back as text, empty meaning none. The caller passes the setting in, so the choice itself does
 * not read the configuration.
 */
#include "engine/InstallScope.h"

#include "config/Records.h"
#include "config/SettingNames.h"
#include "text/GbkText.h"
#include "uninstall/RemovalPlan.h"

namespace anz {
namespace {

bool Offers(std::string_view setting, std::string_view name) {
  return SameText(setting, name) || SameText(setting, "either");
}

}  // namespace

std::string ScopeSetting(const TCompileInfo& config) {
  return config.GetValue(setting::kCompile, setting::kInstallScope);
}

const char* ScopeName(InstallScope scope) { return scope == InstallScope::User ? "user" : "machine"; }

bool OffersScope(std::string_view setting, InstallScope scope) {
  if (scope == InstallScope::User) return Offers(setting, "user");
  // Empty and unknown settings count as machine here, the same fallback ChooseInstallScope starts
  // from; testing for "machine" by name would refuse /ALLUSERS for them.
  return !SameText(setting, "user");
}

std::string ChooseInstallScope(std::string_view setting, bool allUsers, bool currentUser, InstallScope& scope) {
  // Set before the checks, so the caller has a scope even when a problem is returned: "machine"
  // with /CURRENTUSER gives the text and leaves Machine.
  scope = SameText(setting, "user") ? InstallScope::User : InstallScope::Machine;
  if (allUsers && currentUser) return "/ALLUSERS and /CURRENTUSER exclude each other";
  if (currentUser) {
    if (!OffersScope(setting, InstallScope::User)) return "/CURRENTUSER: this setup installs for all users only";
    scope = InstallScope::User;
  }
  if (allUsers && !OffersScope(setting, InstallScope::Machine))
    return "/ALLUSERS: this setup installs for the current user only";
  return std::string();
}

std::string UserScopeProblems(const TCompileInfo& config) {
  std::string problems;
  auto add = [&problems](const std::string& line) {
    if (!problems.empty()) problems += '\n';
    problems += line;
  };
  for (const TCOMPILE_REG_DATA& item : config.RegistryItems())
    if (RegistryRootOfKeyPath(item.KeyPath) == RegistryRoot::LocalMachine)
      add("registry item under HKEY_LOCAL_MACHINE: " + item.KeyPath);
  for (const TCOMPILE_FILE_DATA& item : config.FileItems()) {
    if (item.Kind != kProductFile) continue;
    // Two separate tests: a file with both flags gives two lines.
    if (item.Flags & kFlagInstallService) add("file installed as a service: " + item.Path);
    if (item.Flags & kFlagRegisterServer) add("file registered with regsvr32: " + item.Path);
  }
  return problems;
}

}  // namespace anz
