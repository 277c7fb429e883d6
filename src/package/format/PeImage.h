// The headers of a PE program as its file holds them: the section table and
// the data directories, every field checked against the file. Setup.exe
// finds its certificate table with it; the tools read and write resources
// through it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/ByteSource.h"

namespace anz {

struct PeSection {
  std::uint64_t HeaderAt = 0;  // the file offset of its 40-byte header
  std::uint32_t VirtualSize = 0, VirtualAddress = 0, RawSize = 0, RawOffset = 0;
};

struct PeDirectory {
  std::uint32_t Address = 0, Size = 0;
  bool Present() const { return Address != 0 || Size != 0; }
};

inline constexpr int kPeResourceDirectory = 2;
inline constexpr int kPeCertificateDirectory = 4;

struct PeImage {
  std::uint64_t FileSize = 0;
  std::uint64_t FileHeader = 0;  // "PE\0\0"
  std::uint64_t Optional = 0;    // the optional header
  std::uint16_t Machine = 0;     // the file header's machine type (0x14C i386, 0x8664 x86-64)
  std::uint16_t Magic = 0;       // the optional header's kind: 0x10B PE32, 0x20B PE32+
  std::uint32_t SectionAlignment = 0, FileAlignment = 0, SizeOfHeaders = 0;
  std::uint64_t Directories = 0;     // the file offset of data directory 0
  std::uint32_t DirectoryCount = 0;  // the directories the header declares and holds
  std::uint64_t SectionTable = 0;
  std::uint16_t SectionCount = 0;
  std::vector<PeSection> Sections;  // empty as ReadPeHeaders leaves it
  PeDirectory DirectoryEntries[16] = {};  // the first DirectoryCount (at most 16) as read

  std::uint64_t DirectoryAt(int index) const { return Directories + 8ull * static_cast<unsigned>(index); }
  // Zero when the header declares fewer directories.
  PeDirectory Directory(int index) const {
    return index >= 0 && index < 16 && static_cast<std::uint32_t>(index) < DirectoryCount ? DirectoryEntries[index]
                                                                                           : PeDirectory{};
  }

  // The section whose addresses hold `rva`, or nullptr.
  const PeSection* SectionOf(std::uint32_t rva) const;
  // The file offset of `size` bytes at `rva`. They must lie in the section's
  // bytes in the file: in memory the rest of a section (up to its virtual
  // size) is zeros, whatever the file holds behind its bytes. Throws
  // FormatError naming the fault ("lies in no section", "beyond its
  // section's bytes", "outside the file").
  std::uint64_t FileOffsetOf(std::uint32_t rva, std::uint64_t size) const;
};

// The headers of `file` with its section table; empty when the file does
// not begin as a PE program (no "MZ" header, no "PE\0\0" where it points).
// Throws FormatError when the optional header is of an unknown kind, too
// short or runs past the end of the file, or the section table does.
std::optional<PeImage> ReadPeImage(const ByteSource& file);
// The same without the section table: the data directories are all that
// Setup.exe needs to find its certificate table.
std::optional<PeImage> ReadPeHeaders(const ByteSource& file);
// The same for a file that must be a PE program: throws FormatError
// ("program: no MZ header", "program: no PE header") where ReadPeImage
// gives nothing.
PeImage RequirePeImage(const ByteSource& file);

}  // namespace anz
