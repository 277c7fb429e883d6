// The actions around copying that touch the system: Run-key entries, COM
// server and service registration, the browser start page and opening a
// file. None of them reports a failure.
#pragma once

#include <string>

namespace anz {

// The arguments of regsvr32 and of a self-installing service; every path in
// double quotes.
std::string RegisterServerArguments(const std::string& path, bool registerIt);
const char* RegisterServiceArguments(bool install);
// The msiexec parameters for a Windows Installer package.
std::string MsiParameters(const std::string& package);
// The data of a Run-key value: the quoted path.
std::string RunKeyData(const std::string& path);

// The key whose values start programs at logon, under ProductRoot()
// (HKEY_LOCAL_MACHINE, or HKEY_CURRENT_USER for a per-user install).
inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The key under HKEY_CURRENT_USER holding the browser's "Start Page".
inline constexpr const char* kStartPageKey = "SoftWare\\MicroSoft\\Internet Explorer\\Main";

// A value named after the file (extension included) in the Run key; false
// when it cannot be written.
bool SetRunAtStartup(const std::string& path);
// The Run key as an uninstall record's key path ("label\root\subkey").
std::string RunKeyPath();
// regsvr32 from the system folder started, not waited for.
void RegisterServer(const std::string& path, bool registerIt);
// The program itself with " -Install" or " -unInstall", not waited for.
void RegisterService(const std::string& path, bool install);
// For a file replaced at the next start: a RunOnce value under
// HKEY_LOCAL_MACHINE that registers it (regsvr32 from the system folder) or
// installs it as a service once Windows has started again; false when the
// value cannot be written.
bool RegisterAtNextStart(const std::string& path, bool service);
// The command line of that value.
std::string RegisterAtNextStartCommand(const std::string& regsvr32, const std::string& path, bool service);
inline constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// "Start Page" = address; every error swallowed.
void SetStartPage(const std::string& address);
// Shell "Open" with the file's folder as working folder; result ignored.
void OpenFile(const std::string& path);

}  // namespace anz
