// The records of the five configuration item lists. Fields are in their
// in-memory order; the stream encoding (RecordIo.h) orders some differently.
#pragma once

#include <cstdint>
#include <string>

namespace anz {

// One generic setting: (section, key, value) with a kind.
struct TCOMPILE_INFO_DATA {
  std::string Section;
  std::uint8_t Kind = 0;  // 0 general, 1 page setting, 2 builder ("Compile"), 3 page marker
  std::string Key;
  std::string Value;

  bool operator==(const TCOMPILE_INFO_DATA&) const = default;
};

// Section item kinds.
enum SectionKind : std::uint8_t {
  kGeneralSetting = 0,
  kPageSetting = 1,
  kBuilderSetting = 2,
  kPageMarker = 3,
};

// One product file or folder, or one support file of the wizard.
struct TCOMPILE_FILE_DATA {
  std::int32_t Index = 0;   // file number of this item's chunks
  std::string Path;         // builder-side path; empty for folders
  std::string Folder;       // destination virtual folder path
  std::string OsFilter;     // empty, or Windows versions such as "6.1"
  std::int64_t Size = 0;    // -1 for folders
  double FileTime = 0.0;    // days since 30 December 1899, local time
  std::uint8_t Kind = 0;    // 0 file, 1 folder, 2 support, 3 component file, 4 language pack
  std::uint16_t Flags = 0;  // FileFlag bits

  bool operator==(const TCOMPILE_FILE_DATA&) const = default;
};

// File item kinds.
enum FileKind : std::uint8_t {
  kProductFile = 0,
  kProductFolder = 1,
  kSupportFile = 2,
  kComponentFile = 3,
  kLanguageFile = 4,
};

// Bits of TCOMPILE_FILE_DATA::Flags that product files use.
enum FileFlag : std::uint16_t {
  kFlagRunKey = 0x0001,
  kFlagOverwrite = 0x0004,
  kFlagRegisterServer = 0x0008,
  kFlagInstallService = 0x0010,
  kFlagOpenAfterCopy = 0x0020,
  kFlagReadOnly = 0x0100,
  kFlagHidden = 0x0200,
  kFlagRegistryScript = 0x0400,
};

// One registry key or value to write.
struct TCOMPILE_REG_DATA {
  std::string KeyPath;    // display name\root key name\subkey
  std::string ValueName;  // "@" is the default value; empty: key only
  std::string ValueData;
  std::string Extra;      // carried, not interpreted
  std::uint8_t ValueType = 0;  // 0 string, 1 DWORD in hex digits, 2 binary in hex pairs

  bool operator==(const TCOMPILE_REG_DATA&) const = default;
};

// One shortcut to create (the type name is spelled so on purpose).
struct TCOMPILE_SHOTCUT_DATA {
  std::string Location;
  std::string Name;
  std::string Target;
  std::uint8_t Kind = 0;  // 0 shell link, 1 internet shortcut, 2 shell link only for a target
  std::string Arguments;
  std::string Description;
  std::string IconFile;

  bool operator==(const TCOMPILE_SHOTCUT_DATA&) const = default;
};

// An extra program or installer package run during installation.
struct TCOMPILE_COMPONENT_DATA {
  std::string Name;
  std::int32_t Size = 0;
  std::string Spare1;
  std::string FilePath;
  std::uint8_t When = 0;  // 0 before the product files are copied, 1 after
  std::string CheckKey;
  std::string CheckValue;
  std::string Spare2;
  std::string Spare3;

  bool operator==(const TCOMPILE_COMPONENT_DATA&) const = default;
};

}  // namespace anz
