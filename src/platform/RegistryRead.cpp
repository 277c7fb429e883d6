/*
 * Opens a key, reads one string value in two queries, first for type and size, then for the data,
 * and returns it as GBK text.
 */
#include "platform/RegistryRead.h"

#include <vector>

#include "text/Encoding.h"

namespace anz {
namespace {

std::string ReadStringValue(HKEY key, const std::wstring& name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return {};
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
  // One character more than reported: 6 bytes give 4 elements, so the buffer is never empty.
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &bytes) != ERROR_SUCCESS) {
    // A value that outgrew the buffer since the first query ends here and reads as empty.
    return {};
  }
  std::wstring text(data.data(), bytes / sizeof(wchar_t));
  // Stored strings normally end with their terminator; keep the text before it.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return WideToGbk(text);
}

}  // namespace

bool ReadRegistryString(HKEY root, const std::string& subkey, const std::string& valueName,
                        std::string& value) {
  // Cleared first, so a failed open leaves no earlier text.
  value.clear();
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, GbkToWide(subkey).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return false;
  }
  value = ReadStringValue(key, GbkToWide(valueName));
  RegCloseKey(key);
  return true;
}

}  // namespace anz
