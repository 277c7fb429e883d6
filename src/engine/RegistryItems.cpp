#include "engine/RegistryItems.h"

#include "base/LogLine.h"
#include "engine/RegistryKey.h"
#include "engine/SystemFolderEnvironment.h"
#include "platform/InstallLog.h"
#include "platform/System.h"
#include "text/Encoding.h"
#include "text/GbkText.h"

namespace anz {
namespace {

enum RegistryValueType : std::uint8_t {
  kStringValue = 0,
  kDwordValue = 1,
  kBinaryValue = 2,
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

void WriteValue(RegistryKey& key, TCOMPILE_REG_DATA& item, const std::string& installFolder,
                const FolderEnvironment& environment) {
  switch (item.ValueType) {
    case kStringValue:
      item.ValueName = ExpandFolderMacro(item.ValueName, installFolder, environment);
      item.ValueData = ExpandFolderMacro(item.ValueData, installFolder, environment);
      key.WriteString(RegistryValueNameToWrite(item.ValueName, kStringValue), item.ValueData);
      break;
    case kDwordValue:
      key.WriteDword(RegistryValueNameToWrite(item.ValueName, kDwordValue),
                     static_cast<std::uint32_t>(HexToInt(item.ValueData)));
      break;
    case kBinaryValue:
      key.WriteBinary(RegistryValueNameToWrite(item.ValueName, kBinaryValue), HexToBytes(item.ValueData));
      break;
    default:
      break;
  }
}

}  // namespace

HKEY RegistryRootByName(std::string_view name) { return RegistryRootOf(std::string("\\") + std::string(name)); }

HKEY RegistryRootOf(std::string_view keyPath) { return RegistryKeyOf(RegistryRootOfKeyPath(keyPath)); }

std::string RegistrySubkeyOf(std::string_view keyPath) { return RegistrySubkeyOfKeyPath(keyPath); }

std::int64_t HexToInt(std::string_view text) {
  // Horner's rule over every position; unsigned arithmetic wraps, keeping
  // the low bits that callers use exact for texts of any length.
  std::uint64_t sum = 0;
  for (char c : text) sum = sum * 16 + static_cast<std::uint64_t>(HexDigit(c));
  return static_cast<std::int64_t>(sum);
}

std::vector<std::uint8_t> HexToBytes(std::string_view text) {
  std::string padded(text);
  if (padded.size() % 2 != 0) padded += '0';
  std::vector<std::uint8_t> bytes;
  bytes.reserve(padded.size() / 2);
  for (std::size_t i = 0; i < padded.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(HexToInt(std::string_view(padded).substr(i, 2)) & 0xFF));
  }
  return bytes;
}

bool WriteRegistryItem(TCOMPILE_REG_DATA& item, const std::string& installFolder,
                       const FolderEnvironment& environment) {
  RegistryKey key(RegistryRootOf(item.KeyPath), RegistrySubkeyOf(item.KeyPath));
  if (!key.IsOpen()) {
    LogAction(WithSystemError("registry key could not be opened: " + item.KeyPath, key.Error()));
    return false;
  }
  if (item.ValueName.empty()) {  // the key alone
    LogAction("registry key: " + item.KeyPath);
    return true;
  }
  WriteValue(key, item, installFolder, environment);
  LogAction("registry value: " + item.KeyPath + " [" + item.ValueName + "]");
  return true;
}

// An item whose key could not be opened wrote nothing: the uninstaller must
// not remove a value of that name that someone else owns.
void WriteRegistryItems(TCompileInfo& config, const TINSTALL_PROCESS_PARMS& parms, TUnsLib& uns,
                        const FolderEnvironment& environment) {
  for (TCOMPILE_REG_DATA& item : config.RegistryItems()) {
    if (WriteRegistryItem(item, parms.InstallFolder, environment)) uns.AddRegistryEntry(item.KeyPath, item.ValueName);
  }
}

void WriteRegistryItems(TCompileInfo& config, const TINSTALL_PROCESS_PARMS& parms, TUnsLib& uns) {
  WriteRegistryItems(config, parms, uns, SystemFolderEnvironment());
}

bool ImportRegFile(const std::string& path, std::uint32_t timeoutMs) {
  const std::string editor = WindowsProgramPath("regedit.exe");
  if (editor.empty()) return false;
  const std::wstring application = GbkToWide(editor);
  std::wstring commandLine = GbkToWide("\"" + editor + "\" /s \"" + path + "\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  // The caller deletes the script next: let the editor read it first, but
  // never hang the installation on an editor that does not end.
  const DWORD start = GetTickCount();
  bool ended = false;
  for (;;) {
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) break;
    DWORD result = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, timeoutMs - elapsed,
                                             QS_ALLINPUT);
    if (result == WAIT_OBJECT_0) {
      ended = true;
      break;
    }
    if (result != WAIT_OBJECT_0 + 1) break;
    ProcessPendingMessages();
  }
  CloseHandle(process.hProcess);
  return ended;
}

}  // namespace anz
