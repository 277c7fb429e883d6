// For whom a setup installs: the package's setting with /ALLUSERS and
// /CURRENTUSER, and what a per-user package may not hold. The same rules
// decide in Setup.exe and in setup-build.
#include <gtest/gtest.h>

#include <string>

#include "config/CompileInfo.h"
#include "config/Records.h"
#include "config/SettingNames.h"
#include "engine/InstallScope.h"

namespace anz {
namespace {

TEST(ChooseInstallScope, TableOfSettingsAndSwitches) {
  struct Case {
    const char* fault;
    const char* setting;
    bool allUsers, currentUser;
    InstallScope scope;
    bool refused;
  };
  const Case cases[] = {
      {"no setting is today's machine-wide install", "", false, false, InstallScope::Machine, false},
      {"machine", "machine", false, false, InstallScope::Machine, false},
      {"/ALLUSERS says the machine explicitly", "machine", true, false, InstallScope::Machine, false},
      {"/CURRENTUSER on a machine-only setup must not pass silently", "machine", false, true,
       InstallScope::Machine, true},
      {"user installs for the user without any switch", "user", false, false, InstallScope::User, false},
      {"letter case of the setting does not matter", "User", false, false, InstallScope::User, false},
      {"/CURRENTUSER on a user setup", "user", false, true, InstallScope::User, false},
      {"/ALLUSERS on a user-only setup is refused", "user", true, false, InstallScope::User, true},
      {"either takes the machine by default", "either", false, false, InstallScope::Machine, false},
      {"either with /CURRENTUSER", "either", false, true, InstallScope::User, false},
      {"either with /ALLUSERS", "either", true, false, InstallScope::Machine, false},
      {"both switches contradict each other", "either", true, true, InstallScope::Machine, true},
      {"a value this runtime does not know installs for the machine, as older runtimes do", "galaxy", false,
       false, InstallScope::Machine, false},
  };
  for (const Case& c : cases) {
    InstallScope scope = InstallScope::User;
    const std::string problem = ChooseInstallScope(c.setting, c.allUsers, c.currentUser, scope);
    EXPECT_EQ(c.refused, !problem.empty()) << c.fault << ": " << problem;
    if (!c.refused) {
      EXPECT_EQ(c.scope, scope) << c.fault;
    }
  }
}

TEST(OffersScope, OneEntryPerScopeTheSetupSupports) {
  EXPECT_TRUE(OffersScope("", InstallScope::Machine));
  EXPECT_FALSE(OffersScope("", InstallScope::User));
  EXPECT_FALSE(OffersScope("user", InstallScope::Machine));
  EXPECT_TRUE(OffersScope("user", InstallScope::User));
  EXPECT_TRUE(OffersScope("either", InstallScope::Machine));
  EXPECT_TRUE(OffersScope("either", InstallScope::User));
}

TEST(UserScopeProblems, WhatNeedsTheMachineIsNamedEachOnItsLine) {
  TCompileInfo config;
  config.SectionItems().push_back({std::string(setting::kCompile), 2, std::string(setting::kInstallScope), "user"});
  EXPECT_EQ("user", ScopeSetting(config));
  EXPECT_EQ("", UserScopeProblems(config)) << "an empty package is fine";

  config.RegistryItems().push_back({"App\\HKEY_CURRENT_USER\\Software\\A", "v", "1", "", 0});
  config.RegistryItems().push_back({"App\\HKEY_CLASSES_ROOT\\.a", "", "", "", 0});
  TCOMPILE_FILE_DATA plain;
  plain.Path = "plain.exe";
  plain.Flags = kFlagOverwrite | kFlagRunKey;  // a Run value goes to the user's hive
  config.FileItems().push_back(plain);
  TCOMPILE_FILE_DATA folder;
  folder.Kind = kProductFolder;
  folder.Flags = kFlagInstallService;  // not a file: nothing to register
  config.FileItems().push_back(folder);
  EXPECT_EQ("", UserScopeProblems(config)) << "nothing here needs the machine";

  config.RegistryItems().push_back({"App\\HKEY_LOCAL_MACHINE\\Software\\A", "v", "1", "", 0});
  TCOMPILE_FILE_DATA service;
  service.Path = "svc.exe";
  service.Flags = kFlagInstallService;
  config.FileItems().push_back(service);
  TCOMPILE_FILE_DATA server;
  server.Path = "com.dll";
  server.Flags = kFlagRegisterServer;
  config.FileItems().push_back(server);
  EXPECT_EQ(
      "registry item under HKEY_LOCAL_MACHINE: App\\HKEY_LOCAL_MACHINE\\Software\\A\n"
      "file installed as a service: svc.exe\n"
      "file registered with regsvr32: com.dll",
      UserScopeProblems(config));
}

}  // namespace
}  // namespace anz
