// The uninstall data file: what the installation created, for the uninstall
// program. A 544-byte header, then the int32 length of a zlib stream that
// holds the body (file entries, registry entries, extra block, language
// text). Little-endian; all text GBK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace anz {

// Kinds of a recorded file entry.
enum UnsEntryKind : std::uint8_t {
  kUnsFile = 0,
  kUnsFolder = 1,
};

// One recorded file or folder.
struct TUNS_FILE_DATA {
  std::string Path;
  std::uint8_t Kind = kUnsFile;
  std::uint16_t Flags = 0;  // the file item's flags for product files, else 0

  bool operator==(const TUNS_FILE_DATA&) const = default;
};

// One recorded registry entry, as the registry item stood after writing.
struct TUNS_REG_DATA {
  std::string KeyPath;
  std::string ValueName;

  bool operator==(const TUNS_REG_DATA&) const = default;
};

// The fixed header. Positions are offsets into the decompressed body.
struct UninstallHeader {
  std::string ProductName;  // stored cut to 255 bytes
  std::string ProductGuid;  // stored cut to 255 bytes
  std::int32_t FilesPosition = 0;
  std::int32_t FilesLength = 0;
  std::int32_t FilesCount = 0;
  std::int32_t RegistryPosition = 0;
  std::int32_t RegistryLength = 0;
  std::int32_t RegistryCount = 0;
  std::int32_t ExtraPosition = 0;
  std::int32_t ExtraLength = 0;

  bool operator==(const UninstallHeader&) const = default;
};

constexpr std::size_t kUninstallHeaderSize = 544;
constexpr std::size_t kUninstallFixedTextSize = 256;  // length byte + up to 255 bytes

// Everything the data file holds.
struct UninstallData {
  UninstallHeader Header;
  std::vector<TUNS_FILE_DATA> FileEntries;
  std::vector<TUNS_REG_DATA> RegistryEntries;
  std::vector<std::uint8_t> ExtraBlock;
  std::string LanguageText;
};

// The extra block of a product installed for the current user only: its
// Uninstall key is under HKEY_CURRENT_USER and the uninstaller needs no
// elevation. Empty (every older data file) means the machine.
inline constexpr std::string_view kPerUserExtraBlock = "scope=user";
bool IsPerUserData(const UninstallData& data);

// The 544 header bytes as the header stands.
std::vector<std::uint8_t> EncodeUninstallHeader(const UninstallHeader& header);

// The uncompressed body; fills the positions, lengths and counts of `header`.
std::vector<std::uint8_t> EncodeUninstallBody(const UninstallData& data, UninstallHeader& header);

// The whole file: header (with the body's positions, lengths and counts),
// compressed length, body as one zlib stream from CompactDeflate (header
// 0x78 0xDA, as zlib's level 9 writes it). `data.Header` is updated.
std::vector<std::uint8_t> EncodeUninstallFile(UninstallData& data);

// Reads a whole data file. A short, damaged or inconsistent file (a count,
// length or position that does not match the body, a stream that does not
// inflate) goes to FormatFailure (ByteIo.h), which raises FormatError naming
// the problem in every program built with exceptions.
UninstallData DecodeUninstallFile(const std::uint8_t* bytes, std::size_t size);

}  // namespace anz
