#include "inspect/PeResource.h"

#include <vector>

namespace anz::tools {
namespace {

struct Section {
  std::uint32_t VirtualAddress, VirtualSize, RawSize, RawOffset;
};

class PeReader {
 public:
  explicit PeReader(const ByteSource& file) : file_(file) {}

  std::uint16_t U16(std::uint64_t at) const { return static_cast<std::uint16_t>(Read(at, 2)); }
  std::uint32_t U32(std::uint64_t at) const { return static_cast<std::uint32_t>(Read(at, 4)); }
  bool Has(std::uint64_t at, std::uint64_t n) const { return file_.Contains(at, n); }

 private:
  std::uint64_t Read(std::uint64_t at, std::size_t n) const {
    std::uint8_t bytes[4] = {};
    file_.ReadAt(at, bytes, n);
    std::uint64_t value = 0;
    for (std::size_t i = n; i-- > 0;) value = value << 8 | bytes[i];
    return value;
  }
  const ByteSource& file_;
};

bool SameAsciiFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

class ResourceWalker {
 public:
  ResourceWalker(const PeReader& pe, std::uint64_t base) : pe_(pe), base_(base) {}

  // The entry of the directory at `directory` (relative to the resource
  // base) named `name`; its OffsetToData, or empty.
  std::optional<std::uint32_t> Named(std::uint32_t directory, std::u16string_view name) const {
    std::uint64_t at = base_ + directory;
    std::uint16_t named = pe_.U16(at + 12);
    for (std::uint16_t i = 0; i < named; ++i) {
      std::uint64_t entry = at + 16 + 8ull * i;
      std::uint32_t nameField = pe_.U32(entry);
      if (!(nameField & 0x80000000u)) continue;
      if (SameAsciiFolded(NameAt(nameField & 0x7FFFFFFFu), name)) return pe_.U32(entry + 4);
    }
    return std::nullopt;
  }

  // The first entry of a directory (any language).
  std::optional<std::uint32_t> First(std::uint32_t directory) const {
    std::uint64_t at = base_ + directory;
    if (pe_.U16(at + 12) + pe_.U16(at + 14) == 0) return std::nullopt;
    return pe_.U32(at + 16 + 4);
  }

 private:
  std::u16string NameAt(std::uint32_t offset) const {
    std::uint16_t length = pe_.U16(base_ + offset);
    std::u16string text;
    for (std::uint16_t i = 0; i < length; ++i) text += static_cast<char16_t>(pe_.U16(base_ + offset + 2 + 2ull * i));
    return text;
  }
  const PeReader& pe_;
  std::uint64_t base_;
};

std::optional<std::uint64_t> FileOffsetOf(const std::vector<Section>& sections, std::uint32_t rva) {
  for (const Section& s : sections) {
    std::uint32_t span = std::max(s.VirtualSize, s.RawSize);
    if (rva >= s.VirtualAddress && rva - s.VirtualAddress < span) return s.RawOffset + (rva - s.VirtualAddress);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ResourcePlace> FindNamedResource(const ByteSource& file, std::u16string_view type,
                                               std::u16string_view name) {
  PeReader pe(file);
  if (!pe.Has(0, 64) || pe.U16(0) != 0x5A4D) return std::nullopt;  // "MZ"
  std::uint32_t header = pe.U32(0x3C);
  if (!pe.Has(header, 24) || pe.U32(header) != 0x00004550) return std::nullopt;  // "PE\0\0"
  std::uint16_t sectionCount = pe.U16(header + 6);
  std::uint16_t optionalSize = pe.U16(header + 20);
  std::uint64_t optional = header + 24;
  std::uint16_t magic = pe.U16(optional);
  std::uint64_t directories = optional + (magic == 0x20B ? 112 : 96);
  if (directories + 3 * 8 > optional + optionalSize) return std::nullopt;
  std::uint32_t resourceRva = pe.U32(directories + 2 * 8);
  if (resourceRva == 0) return std::nullopt;

  std::vector<Section> sections;
  std::uint64_t table = optional + optionalSize;
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    std::uint64_t at = table + 40ull * i;
    sections.push_back({pe.U32(at + 12), pe.U32(at + 8), pe.U32(at + 16), pe.U32(at + 20)});
  }
  std::optional<std::uint64_t> base = FileOffsetOf(sections, resourceRva);
  if (!base) return std::nullopt;

  ResourceWalker walker(pe, *base);
  auto typeDir = walker.Named(0, type);
  if (!typeDir || !(*typeDir & 0x80000000u)) return std::nullopt;
  auto nameDir = walker.Named(*typeDir & 0x7FFFFFFFu, name);
  if (!nameDir || !(*nameDir & 0x80000000u)) return std::nullopt;
  auto dataEntry = walker.First(*nameDir & 0x7FFFFFFFu);
  if (!dataEntry || (*dataEntry & 0x80000000u)) return std::nullopt;
  std::uint32_t dataRva = pe.U32(*base + *dataEntry);
  std::uint32_t size = pe.U32(*base + *dataEntry + 4);
  std::optional<std::uint64_t> offset = FileOffsetOf(sections, dataRva);
  if (!offset || !file.Contains(*offset, size))
    throw FormatError("package: the MEDIA resource lies outside the program file");
  return ResourcePlace{*offset, size};
}

}  // namespace anz::tools
