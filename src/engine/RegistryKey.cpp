#include "engine/RegistryKey.h"

#include "engine/InstallJournal.h"
#include "base/LogLine.h"
#include "text/Encoding.h"

namespace anz {

RegistryKey::RegistryKey(HKEY root, const std::string& subkey) : root_(root), subkey_(subkey) {
  std::size_t start = subkey.find_first_not_of('\\');
  std::wstring path = GbkToWide(start == std::string::npos ? std::string() : subkey.substr(start));
  JournalKeyLevels(root, subkey);
  HKEY key = nullptr;
  error_ = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr);
  if (error_ == ERROR_SUCCESS) key_ = key;
}

RegistryKey::~RegistryKey() {
  if (key_) RegCloseKey(key_);
}

void RegistryKey::Write(const std::string& name, DWORD type, const BYTE* data, DWORD size) {
  JournalValue(root_, subkey_, name);
  std::wstring wideName = GbkToWide(name);
  LONG result = RegSetValueExW(key_, wideName.empty() ? nullptr : wideName.c_str(), 0, type, data, size);
  if (result != ERROR_SUCCESS)
    Raise(RegistryWriteError(WithSystemError("the registry refused the value \"" + name + "\"",
                                             static_cast<unsigned long>(result))));
}

void RegistryKey::WriteString(const std::string& name, const std::string& value) {
  std::wstring wide = GbkToWide(value);
  Write(name, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
        static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

void RegistryKey::WriteDword(const std::string& name, std::uint32_t value) {
  DWORD data = value;
  Write(name, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}

void RegistryKey::WriteBinary(const std::string& name, const std::vector<std::uint8_t>& value) {
  Write(name, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
}

}  // namespace anz
