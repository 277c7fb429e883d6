#include "engine/PostCopyActions.h"

#include <windows.h>

#include <shellapi.h>

#include "engine/InstallJournal.h"
#include "engine/ProcessLauncher.h"
#include "platform/ProductRoot.h"
#include "platform/System.h"
#include "text/Encoding.h"
#include "text/GbkText.h"

namespace anz {
namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Opens (creating it when missing) `subkey` under `root` and writes one
// string value; false when the key cannot be opened or the value written.
bool WriteStringValue(HKEY root, const std::string& subkey, const std::string& name, const std::string& data) {
  JournalKeyLevels(root, subkey);
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, GbkToWide(subkey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  std::wstring wideName = GbkToWide(name);
  std::wstring wideData = GbkToWide(data);
  JournalValue(root, subkey, name);
  const LSTATUS written =
      RegSetValueExW(key, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wideData.c_str()),
                     static_cast<DWORD>((wideData.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return written == ERROR_SUCCESS;
}

}  // namespace

std::string RegisterServerArguments(const std::string& path, bool registerIt) {
  return (registerIt ? "/s " : "/s/u ") + Quoted(path);
}

const char* RegisterServiceArguments(bool install) { return install ? "-Install" : "-unInstall"; }

std::string MsiParameters(const std::string& package) { return "/i " + Quoted(package); }

std::string RunKeyData(const std::string& path) { return Quoted(path); }

std::string RunKeyPath() { return std::string("Run\\") + ProductRootName() + "\\" + kRunKey; }

bool SetRunAtStartup(const std::string& path) {
  return WriteStringValue(ProductRoot(), kRunKey, FileNameOf(path), RunKeyData(path));
}

void RegisterServer(const std::string& path, bool registerIt) {
  CurrentLauncher().StartProgram(SystemProgramPath("regsvr32.exe"), RegisterServerArguments(path, registerIt));
}

void RegisterService(const std::string& path, bool install) {
  CurrentLauncher().StartProgram(path, RegisterServiceArguments(install));
}

std::string RegisterAtNextStartCommand(const std::string& regsvr32, const std::string& path, bool service) {
  if (service) return Quoted(path) + " " + RegisterServiceArguments(true);
  return Quoted(regsvr32) + " " + RegisterServerArguments(path, true);
}

bool RegisterAtNextStart(const std::string& path, bool service) {
  const std::string regsvr32 = SystemProgramPath("regsvr32.exe");
  if (!service && regsvr32.empty()) return false;
  return WriteStringValue(HKEY_LOCAL_MACHINE, kRunOnceKey,
                          (service ? "install " : "register ") + FileNameOf(path),
                          RegisterAtNextStartCommand(regsvr32, path, service));
}

void SetStartPage(const std::string& address) {
  WriteStringValue(HKEY_CURRENT_USER, kStartPageKey, "Start Page", address);
}

void OpenFile(const std::string& path) {
  std::wstring file = GbkToWide(path);
  std::wstring folder = GbkToWide(FolderOf(path));
  ShellExecuteW(nullptr, L"Open", file.c_str(), nullptr, folder.empty() ? nullptr : folder.c_str(),
                SW_SHOWNORMAL);
}

}  // namespace anz
