// The resources of a Windows program file, read as a whole (through the
// resource directory reader of the package format) and written back: the
// builder changes the icon of the setup and uninstall programs with it, the
// inspector reads the icon back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/format/PeResourceTree.h"

namespace anz::tools {

using Bytes = std::vector<std::uint8_t>;


struct Resource {
  ResourceId Type;
  ResourceId Name;
  std::uint16_t Language = 0;
  std::uint32_t CodePage = 0;
  Bytes Data;
};

inline constexpr std::uint16_t kResourceIcon = 3;        // RT_ICON
inline constexpr std::uint16_t kResourceGroupIcon = 14;  // RT_GROUP_ICON

// Every resource of the program, in directory order (types, then names,
// then languages). Empty when it has no resource directory. Throws
// FormatError when the file is no PE program or a directory entry, name or
// data lies outside it.
std::vector<Resource> ReadResources(const Bytes& program);

// The program with `resources` as its resource directory. The directory is
// written into a new last section (the old one stays, unused and renamed),
// so the code and its addresses are untouched; bytes behind the sections (a
// symbol table, appended data) follow the new section. Throws FormatError when the
// file is no PE program, is signed, or has no room for another section
// header.
// The header's checksum is set.
Bytes WithResources(const Bytes& program, const std::vector<Resource>& resources);

// The PE checksum of the program: its 16-bit words summed with the carries
// folded back (the checksum field left out), plus the file's length.
std::uint32_t PeChecksum(const Bytes& program);

// The program without its certificate table (the signature a signing tool
// appended) and with the checksum set; unchanged when it is not signed or
// is no PE program.
// Throws FormatError when the table does not end the file.
Bytes WithoutSignature(const Bytes& program);

}  // namespace anz::tools
