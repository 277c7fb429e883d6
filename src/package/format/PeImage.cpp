#include "package/format/PeImage.h"

#include <string>

namespace anz {
namespace {

std::uint32_t Field(const ByteSource& file, std::uint64_t at, std::size_t n) {
  std::uint8_t b[4] = {};
  if (!file.Contains(at, n)) Raise(FormatError("program: a header field lies outside the file"));
  file.ReadAt(at, b, n);
  std::uint32_t value = 0;
  for (std::size_t i = n; i-- > 0;) value = value << 8 | b[i];
  return value;
}
std::uint16_t U16(const ByteSource& file, std::uint64_t at) { return static_cast<std::uint16_t>(Field(file, at, 2)); }
std::uint32_t U32(const ByteSource& file, std::uint64_t at) { return Field(file, at, 4); }

std::string Hex(std::uint32_t value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xF];
  return text;
}

// The headers, or empty with `why` set when the file is no PE program.
std::optional<PeImage> Read(const ByteSource& file, const char*& why) {
  if (!file.Contains(0, 64) || U16(file, 0) != 0x5A4D) {  // "MZ"
    why = "program: no MZ header";
    return std::nullopt;
  }
  PeImage pe;
  pe.FileSize = file.Size();
  pe.FileHeader = U32(file, 0x3C);
  if (!file.Contains(pe.FileHeader, 24) || U32(file, pe.FileHeader) != 0x00004550) {  // "PE\0\0"
    why = "program: no PE header";
    return std::nullopt;
  }
  const std::uint16_t sectionCount = U16(file, pe.FileHeader + 6);
  const std::uint16_t optionalSize = U16(file, pe.FileHeader + 20);
  pe.Optional = pe.FileHeader + 24;
  const std::uint16_t magic = U16(file, pe.Optional);
  if (magic != 0x10B && magic != 0x20B) Raise(FormatError("program: unknown optional header"));
  const bool wide = magic == 0x20B;
  const std::uint64_t fixedPart = wide ? 112 : 96;  // up to the data directories
  if (optionalSize < fixedPart) Raise(FormatError("program: the optional header is too short"));
  pe.SectionAlignment = U32(file, pe.Optional + 32);
  pe.FileAlignment = U32(file, pe.Optional + 36);
  pe.SizeOfHeaders = U32(file, pe.Optional + 60);
  pe.Directories = pe.Optional + fixedPart;
  const std::uint64_t declared = U32(file, pe.Optional + (wide ? 108 : 92));
  const std::uint64_t held = (optionalSize - fixedPart) / 8;  // the loader reads no directory beyond its header
  pe.DirectoryCount = static_cast<std::uint32_t>(declared < held ? declared : held);
  for (std::uint32_t i = 0; i < pe.DirectoryCount && i < 16; ++i)
    pe.DirectoryEntries.push_back({U32(file, pe.DirectoryAt(static_cast<int>(i))),
                                   U32(file, pe.DirectoryAt(static_cast<int>(i)) + 4)});
  pe.SectionTable = pe.Optional + optionalSize;
  if (!file.Contains(pe.SectionTable, 40ull * sectionCount))
    Raise(FormatError("program: its section table runs past the end of the file"));
  pe.Sections.reserve(sectionCount);
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t at = pe.SectionTable + 40ull * i;
    pe.Sections.push_back({at, U32(file, at + 8), U32(file, at + 12), U32(file, at + 16), U32(file, at + 20)});
  }
  return pe;
}

}  // namespace

const PeSection* PeImage::SectionOf(std::uint32_t rva) const {
  for (const PeSection& s : Sections) {
    const std::uint32_t span = s.VirtualSize > s.RawSize ? s.VirtualSize : s.RawSize;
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
  const std::uint64_t offset = std::uint64_t(s->RawOffset) + inSection;
  if (offset > FileSize || size > FileSize - offset)
    Raise(FormatError("program: " + what + " (file offset " + std::to_string(offset) + ") lie outside the file"));
  return offset;
}

std::optional<PeImage> ReadPeImage(const ByteSource& file) {
  const char* why = nullptr;
  return Read(file, why);
}

PeImage RequirePeImage(const ByteSource& file) {
  const char* why = nullptr;
  std::optional<PeImage> pe = Read(file, why);
  if (!pe) Raise(FormatError(why));
  return std::move(*pe);
}

}  // namespace anz
