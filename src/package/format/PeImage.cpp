/*
 * Reads a PE program's headers from a ByteSource and maps its memory addresses to file offsets.
 * Read does the common work: it returns nothing for a file that is no PE program, but throws for
 * one whose optional header is broken. The three public readers differ in whether they add the
 * section table and whether they turn the empty result into an error. SectionOf and FileOffsetOf
 * work on Sections, so they find nothing in an image that came from ReadPeHeaders.
 */
#include "package/format/PeImage.h"

#include <string>

namespace anz {
namespace {

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Reads `n` bytes at `at` when the file holds them.
bool ReadIfThere(const ByteSource& file, std::uint64_t at, std::uint8_t* out, std::size_t n) {
  if (!file.Contains(at, n)) return false;
  file.ReadAt(at, out, n);
  return true;
}

// Eight digits with leading zeros, from the top four bits down: 0x1A2B becomes "0x00001A2B".
std::string Hex(std::uint32_t value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xF];
  return text;
}

// The headers up to the data directories, or empty with `why` set when the
// file is no PE program. Each part is read whole once its place is checked
// against the file.
std::optional<PeImage> Read(const ByteSource& file, const char*& why) {
  std::uint8_t dos[64];
  // A file shorter than 64 bytes gets the same answer as one without the letters.
  if (!ReadIfThere(file, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') {
    why = "program: no MZ header";
    return std::nullopt;
  }
  PeImage pe;
  pe.FileSize = file.Size();
  pe.FileHeader = Le32(dos + 0x3C);
  std::uint8_t head[24];
  // The 4-byte signature and the 20-byte file header after it, in one read.
  if (!ReadIfThere(file, pe.FileHeader, head, sizeof head) || Le32(head) != 0x00004550) {  // "PE\0\0"
    why = "program: no PE header";
    return std::nullopt;
  }
  pe.Machine = Le16(head + 4);
  pe.SectionCount = Le16(head + 6);
  const std::uint16_t optionalSize = Le16(head + 20);
  pe.Optional = pe.FileHeader + sizeof head;
  // The optional header as far as its sixteenth data directory.
  std::uint8_t optional[112 + 16 * 8] = {};
  if (!file.Contains(pe.Optional, optionalSize))
    Raise(FormatError("program: its optional header runs past the end of the file"));
  // The buffer holds a PE32+ header with 16 directories, 112 + 128 = 240 bytes. Of a longer header
  // only that much is read; a shorter one leaves zeros behind it, so an empty header fails the
  // magic test below.
  file.ReadAt(pe.Optional, optional, optionalSize < sizeof optional ? optionalSize : sizeof optional);
  const std::uint16_t magic = Le16(optional);
  if (magic != 0x10B && magic != 0x20B) Raise(FormatError("program: unknown optional header"));
  pe.Magic = magic;
  const std::uint32_t fixedPart = magic == 0x20B ? 112 : 96;  // up to the data directories
  if (optionalSize < fixedPart) Raise(FormatError("program: the optional header is too short"));
  // These three fields have the same offsets in PE32 and PE32+; the two layouts part later, at the
  // directories.
  pe.SectionAlignment = Le32(optional + 32);
  pe.FileAlignment = Le32(optional + 36);
  pe.SizeOfHeaders = Le32(optional + 60);
  pe.Directories = pe.Optional + fixedPart;
  // The loader reads no directory beyond the header, nor beyond the count it declares.
  std::uint32_t count = Le32(optional + fixedPart - 4);
  // A PE32 header of 224 bytes has room for (224 - 96) / 8 = 16 directories, so a declared count
  // of 1000 becomes 16. The size test above keeps the subtraction from going negative.
  if (count > (optionalSize - fixedPart) / 8u) count = (optionalSize - fixedPart) / 8u;
  pe.DirectoryCount = count;
  // A long optional header may hold more than 16 directories; neither the buffer nor the array has
  // room for those.
  for (std::uint32_t i = 0; i < count && i < 16; ++i)
    pe.DirectoryEntries[i] = {Le32(optional + fixedPart + 8 * i), Le32(optional + fixedPart + 8 * i + 4)};
  // Placed by the size the file header states, not by the directory count.
  pe.SectionTable = pe.Optional + optionalSize;
  return pe;
}

void ReadSectionTable(const ByteSource& file, PeImage& pe) {
  if (!file.Contains(pe.SectionTable, 40ull * pe.SectionCount))
    Raise(FormatError("program: its section table runs past the end of the file"));
  const std::vector<std::uint8_t> table = file.ReadBytes(pe.SectionTable, 40u * pe.SectionCount);
  pe.Sections.resize(pe.SectionCount);
  for (std::uint16_t i = 0; i < pe.SectionCount; ++i) {
    const std::uint8_t* h = table.data() + 40u * i;
    // The first 8 bytes of a section header, its name, are not kept.
    pe.Sections[i] = {pe.SectionTable + 40ull * i, Le32(h + 8), Le32(h + 12), Le32(h + 16), Le32(h + 20)};
  }
}

}  // namespace

const PeSection* PeImage::SectionOf(std::uint32_t rva) const {
  for (const PeSection& s : Sections) {
    // The larger size counts, so an address in the zero-filled tail of a section is still found
    // here, and FileOffsetOf can then say why it has no file bytes. With address 0x1000, virtual
    // size 0x1800 and raw size 0x1000, the address 0x2400 belongs to the section but is refused
    // there.
    const std::uint32_t span = s.VirtualSize > s.RawSize ? s.VirtualSize : s.RawSize;
    // Compared as a distance from the section's start, because address plus span could wrap in 32
    // bits. When sections overlap, the first in the table wins.
    if (rva >= s.VirtualAddress && rva - s.VirtualAddress < span) return &s;
  }
  return nullptr;
}

std::uint64_t PeImage::FileOffsetOf(std::uint32_t rva, std::uint64_t size) const {
  const PeSection* s = SectionOf(rva);
  const std::string what = std::to_string(size) + " bytes at address " + Hex(rva);
  if (!s) Raise(FormatError("program: " + what + ": the address lies in no section"));
  const std::uint64_t inSection = rva - s->VirtualAddress;
  if (inSection + size > s->RawSize)
    Raise(FormatError("program: " + what + " lie beyond their section's bytes in the file (where memory holds zeros)"));
  // With a section at address 0x1000 and raw offset 0x400, address 0x1010 gives 0x410.
  const std::uint64_t offset = std::uint64_t(s->RawOffset) + inSection;
  if (offset > FileSize || size > FileSize - offset)
    Raise(FormatError("program: " + what + " (file offset " + std::to_string(offset) + ") lie outside the file"));
  return offset;
}

std::optional<PeImage> ReadPeHeaders(const ByteSource& file) {
  const char* why = nullptr;
  // The reason is dropped: here a file that is no PE program is an answer, not a fault.
  return Read(file, why);
}

std::optional<PeImage> ReadPeImage(const ByteSource& file) {
  std::optional<PeImage> pe = ReadPeHeaders(file);
  if (pe) ReadSectionTable(file, *pe);
  return pe;
}

PeImage RequirePeImage(const ByteSource& file) {
  const char* why = nullptr;
  std::optional<PeImage> pe = Read(file, why);
  // Read sets `why` on each path that returns nothing, so it is not null here.
  if (!pe) Raise(FormatError(why));
  ReadSectionTable(file, *pe);
  return std::move(*pe);
}

}  // namespace anz
