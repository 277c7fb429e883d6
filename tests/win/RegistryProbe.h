// Reading registry values back in tests, and removing test keys.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "text/Encoding.h"

namespace anz {

struct RegistryValue {
  DWORD Type = 0;
  std::vector<std::uint8_t> Data;

  std::string Text() const {  // a REG_SZ value as GBK, without its terminator
    std::wstring wide(reinterpret_cast<const wchar_t*>(Data.data()), Data.size() / sizeof(wchar_t));
    while (!wide.empty() && wide.back() == L'\0') wide.pop_back();
    return WideToGbk(wide);
  }
  std::uint32_t Dword() const {
    std::uint32_t v = 0;
    if (Data.size() == 4) std::memcpy(&v, Data.data(), 4);
    return v;
  }
};

// The value through RegQueryValueExW; nullopt when the key or value is absent.
// An empty name reads the default value.
inline std::optional<RegistryValue> QueryValue(HKEY root, const std::string& subkey,
                                               const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, GbkToWide(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring wideName = GbkToWide(name);
  const wchar_t* namePtr = wideName.empty() ? nullptr : wideName.c_str();
  RegistryValue value;
  DWORD size = 0;
  LONG result = RegQueryValueExW(key, namePtr, nullptr, &value.Type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    value.Data.resize(size);
    result = RegQueryValueExW(key, namePtr, nullptr, &value.Type, value.Data.data(), &size);
    value.Data.resize(size);
  }
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return value;
}

inline bool KeyExists(HKEY root, const std::string& subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, GbkToWide(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

inline DWORD ValueCount(HKEY root, const std::string& subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, GbkToWide(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD count = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                   nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return count;
}

// Deletes a test key with everything below it when the test ends.
class ScopedTestKey {
 public:
  ScopedTestKey(HKEY root, std::string subkey) : root_(root), subkey_(std::move(subkey)) {}
  ~ScopedTestKey() { RegDeleteTreeW(root_, GbkToWide(subkey_).c_str()); RegDeleteKeyW(root_, GbkToWide(subkey_).c_str()); }
  const std::string& Subkey() const { return subkey_; }

 private:
  HKEY root_;
  std::string subkey_;
};

inline constexpr char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// Restores the list of restart operations when the test ends, so that the
// test prefix does not act on it at its next start.
class ScopedPendingRenames {
 public:
  ScopedPendingRenames() : saved_(QueryValue(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations")) {}
  ~ScopedPendingRenames() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, GbkToWide(kSessionManager).c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
      return;
    if (saved_)
      RegSetValueExW(key, L"PendingFileRenameOperations", 0, saved_->Type, saved_->Data.data(),
                     static_cast<DWORD>(saved_->Data.size()));
    else
      RegDeleteValueW(key, L"PendingFileRenameOperations");
    RegCloseKey(key);
  }
  // The restart operations now listed, as one GBK text with the entries
  // separated by "|".
  static std::string Listed() {
    auto value = QueryValue(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations");
    if (!value) return std::string();
    std::wstring wide(reinterpret_cast<const wchar_t*>(value->Data.data()), value->Data.size() / 2);
    for (wchar_t& c : wide)
      if (c == L'\0') c = L'|';
    return WideToGbk(wide);
  }

 private:
  std::optional<RegistryValue> saved_;
};

}  // namespace anz
