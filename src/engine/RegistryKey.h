// A registry key opened (or created) for writing, closed when it goes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Errors.h"

namespace anz {

// A value write the registry refused after the key was opened.
class RegistryWriteError : public Error {
 public:
  using Error::Error;
};

class RegistryKey {
 public:
  // Opens `subkey` below `root`, creating every missing level, with full
  // access. Leading backslashes are ignored; an empty subkey is the root.
  // Check IsOpen(): a key that cannot be opened is not an error here.
  RegistryKey(HKEY root, const std::string& subkey);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  bool IsOpen() const { return key_ != nullptr; }
  // Why the key could not be opened: the system's error code.
  unsigned long Error() const { return static_cast<unsigned long>(error_); }

  // An empty name is the key's default value. Each throws
  // RegistryWriteError when the registry refuses the write.
  void WriteString(const std::string& name, const std::string& value);
  void WriteDword(const std::string& name, std::uint32_t value);
  void WriteBinary(const std::string& name, const std::vector<std::uint8_t>& value);

 private:
  void Write(const std::string& name, DWORD type, const BYTE* data, DWORD size);

  HKEY key_ = nullptr;
  HKEY root_;
  std::string subkey_;
  LONG error_ = ERROR_SUCCESS;
};

}  // namespace anz
