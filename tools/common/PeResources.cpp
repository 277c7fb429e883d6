#include "common/PeResources.h"

#include <algorithm>
#include <map>

#include "base/ByteIo.h"
#include "package/format/ContainerEnd.h"

namespace anz::tools {
namespace {

std::uint32_t Get(const Bytes& b, std::uint64_t at, int n) {
  if (at + static_cast<std::uint64_t>(n) > b.size()) throw FormatError("program: a header field lies outside the file");
  std::uint32_t value = 0;
  for (int i = n - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<std::uint64_t>(i)];
  return value;
}
std::uint16_t U16(const Bytes& b, std::uint64_t at) { return static_cast<std::uint16_t>(Get(b, at, 2)); }
std::uint32_t U32(const Bytes& b, std::uint64_t at) { return Get(b, at, 4); }
void Put(Bytes& b, std::uint64_t at, std::uint32_t value, int n) {
  for (int i = 0; i < n; ++i) b[at + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}
void Put16(Bytes& b, std::uint64_t at, std::uint32_t value) { Put(b, at, value, 2); }
void Put32(Bytes& b, std::uint64_t at, std::uint32_t value) { Put(b, at, value, 4); }

std::uint32_t AlignUp(std::uint64_t value, std::uint32_t alignment) {
  if (alignment == 0) return static_cast<std::uint32_t>(value);
  return static_cast<std::uint32_t>((value + alignment - 1) / alignment * alignment);
}

struct Section {
  std::uint64_t HeaderAt;
  std::uint32_t VirtualSize, VirtualAddress, RawSize, RawOffset;
};

// The headers of a PE program, where the builder needs them.
struct PeLayout {
  std::uint64_t FileHeader = 0;  // "PE\0\0"
  std::uint64_t Optional = 0;
  std::uint64_t Directories = 0;
  std::uint32_t DirectoryCount = 0;
  std::uint32_t SectionAlignment = 0, FileAlignment = 0, SizeOfHeaders = 0;
  std::uint64_t SectionTable = 0;
  std::vector<Section> Sections;

  std::uint64_t Directory(int index) const { return Directories + 8ull * static_cast<unsigned>(index); }

  // The file offset of an address inside a section.
  std::uint64_t OffsetOf(std::uint32_t rva, std::uint32_t size) const {
    for (const Section& s : Sections) {
      std::uint32_t span = std::max(s.VirtualSize, s.RawSize);
      if (rva >= s.VirtualAddress && rva - s.VirtualAddress < span) {
        if (static_cast<std::uint64_t>(rva - s.VirtualAddress) + size > s.RawSize)
          throw FormatError("program: resource data lies beyond its section's bytes");
        return s.RawOffset + static_cast<std::uint64_t>(rva - s.VirtualAddress);
      }
    }
    throw FormatError("program: a resource address lies in no section");
  }
};

PeLayout ReadLayout(const Bytes& b) {
  if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') throw FormatError("program: no MZ header");
  PeLayout pe;
  pe.FileHeader = U32(b, 0x3C);
  if (U32(b, pe.FileHeader) != 0x00004550) throw FormatError("program: no PE header");
  std::uint16_t sectionCount = U16(b, pe.FileHeader + 6);
  std::uint16_t optionalSize = U16(b, pe.FileHeader + 20);
  pe.Optional = pe.FileHeader + 24;
  std::uint16_t magic = U16(b, pe.Optional);
  if (magic != 0x10B && magic != 0x20B) throw FormatError("program: unknown optional header");
  pe.SectionAlignment = U32(b, pe.Optional + 32);
  pe.FileAlignment = U32(b, pe.Optional + 36);
  pe.SizeOfHeaders = U32(b, pe.Optional + 60);
  pe.DirectoryCount = U32(b, pe.Optional + (magic == 0x20B ? 108 : 92));
  pe.Directories = pe.Optional + (magic == 0x20B ? 112 : 96);
  if (pe.DirectoryCount < 5 || pe.Directory(5) > pe.Optional + optionalSize)
    throw FormatError("program: too few data directories");
  pe.SectionTable = pe.Optional + optionalSize;
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    std::uint64_t at = pe.SectionTable + 40ull * i;
    pe.Sections.push_back({at, U32(b, at + 8), U32(b, at + 12), U32(b, at + 16), U32(b, at + 20)});
  }
  return pe;
}

class TreeReader {
 public:
  TreeReader(const Bytes& b, const PeLayout& pe, std::uint64_t base, std::uint32_t size)
      : b_(b), pe_(pe), base_(base), size_(size) {}

  void Read(std::vector<Resource>& out) {
    for (const auto& [type, typeDir] : Entries(0, true)) {
      for (const auto& [name, nameDir] : Entries(typeDir, true)) {
        for (const auto& [language, data] : Entries(nameDir, false)) {
          Resource r;
          r.Type = type;
          r.Name = name;
          r.Language = language.Number;
          std::uint32_t rva = U32(b_, At(data, 16));
          std::uint32_t length = U32(b_, At(data, 16) + 4);
          r.CodePage = U32(b_, At(data, 16) + 8);
          std::uint64_t offset = pe_.OffsetOf(rva, length);
          if (offset + length > b_.size()) throw FormatError("program: resource data lies outside the file");
          r.Data.assign(b_.begin() + static_cast<std::ptrdiff_t>(offset),
                        b_.begin() + static_cast<std::ptrdiff_t>(offset + length));
          out.push_back(std::move(r));
        }
      }
    }
  }

 private:
  // The file offset of `n` bytes at `offset` in the directory.
  std::uint64_t At(std::uint32_t offset, std::uint32_t n) const {
    if (static_cast<std::uint64_t>(offset) + n > size_) throw FormatError("program: a resource entry lies outside its directory");
    return base_ + offset;
  }

  // A directory's entries: their ids and the offsets they point at, which
  // must be subdirectories (`directories`) or data entries.
  std::vector<std::pair<ResourceId, std::uint32_t>> Entries(std::uint32_t offset, bool directories) {
    std::uint64_t at = At(offset, 16);
    std::uint32_t count = static_cast<std::uint32_t>(U16(b_, at + 12)) + U16(b_, at + 14);
    At(offset, 16 + 8 * count);
    std::vector<std::pair<ResourceId, std::uint32_t>> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint64_t entry = at + 16 + 8ull * i;
      std::uint32_t name = U32(b_, entry);
      std::uint32_t target = U32(b_, entry + 4);
      if (static_cast<bool>(target & 0x80000000u) != directories)
        throw FormatError("program: the resource directory is not three levels deep");
      ResourceId id;
      if (name & 0x80000000u) {
        std::uint64_t text = At(name & 0x7FFFFFFFu, 2);
        std::uint16_t length = U16(b_, text);
        At(name & 0x7FFFFFFFu, 2u + 2u * length);
        for (std::uint16_t c = 0; c < length; ++c) id.Text += static_cast<char16_t>(U16(b_, text + 2 + 2ull * c));
      } else {
        id.Number = static_cast<std::uint16_t>(name);
      }
      entries.emplace_back(std::move(id), target & 0x7FFFFFFFu);
    }
    return entries;
  }

  const Bytes& b_;
  const PeLayout& pe_;
  std::uint64_t base_;
  std::uint32_t size_;
};

// Directory order: named entries first, by their text with ASCII letters
// folded, then numbered ones ascending.
struct IdOrder {
  static std::u16string Folded(const std::u16string& s) {
    std::u16string out = s;
    for (char16_t& c : out)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return out;
  }
  bool operator()(const ResourceId& a, const ResourceId& b) const {
    bool an = !a.Text.empty(), bn = !b.Text.empty();
    if (an != bn) return an;
    if (an) return Folded(a.Text) < Folded(b.Text);
    return a.Number < b.Number;
  }
};

using LanguageMap = std::map<std::uint16_t, const Resource*>;
using NameMap = std::map<ResourceId, LanguageMap, IdOrder>;
using TypeMap = std::map<ResourceId, NameMap, IdOrder>;

// The resource directory as the bytes of a section at `rva`.
Bytes WriteTree(const std::vector<Resource>& resources, std::uint32_t rva) {
  TypeMap tree;
  for (const Resource& r : resources) tree[r.Type][r.Name][r.Language] = &r;

  // Sizes first: the tables, the data entries, the names, the data.
  std::uint32_t tables = 16 + 8 * static_cast<std::uint32_t>(tree.size());
  std::uint32_t leaves = 0;
  std::uint32_t names = 0;
  auto nameSize = [](const ResourceId& id) { return id.Text.empty() ? 0u : AlignUp(2 + 2 * id.Text.size(), 2); };
  for (const auto& [type, nameMap] : tree) {
    tables += 16 + 8 * static_cast<std::uint32_t>(nameMap.size());
    names += nameSize(type);
    for (const auto& [name, languages] : nameMap) {
      tables += 16 + 8 * static_cast<std::uint32_t>(languages.size());
      leaves += static_cast<std::uint32_t>(languages.size());
      names += nameSize(name);
    }
  }
  std::uint32_t leafAt = tables;
  std::uint32_t nameAt = leafAt + 16 * leaves;
  std::uint32_t dataAt = AlignUp(nameAt + names, 8);
  std::uint32_t total = dataAt;
  for (const Resource& r : resources) total = AlignUp(total + r.Data.size(), 8);
  Bytes out(total, 0);

  std::uint32_t tableNext = 0, leafNext = leafAt, nameNext = nameAt, dataNext = dataAt;
  auto newTable = [&](std::size_t named, std::size_t numbered) {
    std::uint32_t at = tableNext;
    Put16(out, at + 12, static_cast<std::uint32_t>(named));
    Put16(out, at + 14, static_cast<std::uint32_t>(numbered));
    tableNext += 16 + 8 * static_cast<std::uint32_t>(named + numbered);
    return at;
  };
  auto idField = [&](const ResourceId& id) -> std::uint32_t {
    if (id.Text.empty()) return id.Number;
    std::uint32_t at = nameNext;
    Put16(out, at, static_cast<std::uint32_t>(id.Text.size()));
    for (std::size_t i = 0; i < id.Text.size(); ++i) Put16(out, at + 2 + 2 * i, id.Text[i]);
    nameNext += nameSize(id);
    return at | 0x80000000u;
  };
  auto counts = [](const auto& map) {
    std::size_t named = 0;
    for (const auto& entry : map)
      if (!entry.first.Text.empty()) ++named;
    return std::pair<std::size_t, std::size_t>(named, map.size() - named);
  };

  auto [typesNamed, typesNumbered] = counts(tree);
  std::uint32_t root = newTable(typesNamed, typesNumbered);
  std::uint32_t typeSlot = root + 16;
  for (const auto& [type, nameMap] : tree) {
    auto [n1, n2] = counts(nameMap);
    std::uint32_t typeTable = newTable(n1, n2);
    Put32(out, typeSlot, idField(type));
    Put32(out, typeSlot + 4, typeTable | 0x80000000u);
    typeSlot += 8;
    std::uint32_t nameSlot = typeTable + 16;
    for (const auto& [name, languages] : nameMap) {
      std::uint32_t languageTable = newTable(0, languages.size());
      Put32(out, nameSlot, idField(name));
      Put32(out, nameSlot + 4, languageTable | 0x80000000u);
      nameSlot += 8;
      std::uint32_t languageSlot = languageTable + 16;
      for (const auto& [language, resource] : languages) {
        Put32(out, languageSlot, language);
        Put32(out, languageSlot + 4, leafNext);
        languageSlot += 8;
        Put32(out, leafNext, rva + dataNext);
        Put32(out, leafNext + 4, static_cast<std::uint32_t>(resource->Data.size()));
        Put32(out, leafNext + 8, resource->CodePage);
        leafNext += 16;
        std::copy(resource->Data.begin(), resource->Data.end(), out.begin() + dataNext);
        dataNext = AlignUp(dataNext + resource->Data.size(), 8);
      }
    }
  }
  return out;
}

}  // namespace

std::vector<Resource> ReadResources(const Bytes& program) {
  PeLayout pe = ReadLayout(program);
  std::uint32_t rva = U32(program, pe.Directory(2));
  std::uint32_t size = U32(program, pe.Directory(2) + 4);
  std::vector<Resource> resources;
  if (rva == 0 || size == 0) return resources;
  std::uint64_t base = pe.OffsetOf(rva, 16);
  // The directory may run to the end of its section even if its stated size is smaller.
  std::uint32_t span = static_cast<std::uint32_t>(std::min<std::uint64_t>(program.size() - base, 0xFFFFFFFFu));
  TreeReader(program, pe, base, span).Read(resources);
  return resources;
}

Bytes WithResources(const Bytes& program, const std::vector<Resource>& resources) {
  PeLayout pe = ReadLayout(program);
  if (U32(program, pe.Directory(4)) != 0 || U32(program, pe.Directory(4) + 4) != 0)
    throw FormatError("program: it is signed, and a changed resource would break the signature");
  std::uint64_t header = pe.SectionTable + 40ull * pe.Sections.size();
  std::uint64_t firstRaw = pe.SizeOfHeaders;
  for (const Section& s : pe.Sections)
    if (s.RawSize != 0) firstRaw = std::min<std::uint64_t>(firstRaw, s.RawOffset);
  if (header + 40 > firstRaw || header + 40 > program.size() ||
      std::any_of(program.begin() + static_cast<std::ptrdiff_t>(header),
                  program.begin() + static_cast<std::ptrdiff_t>(header + 40), [](std::uint8_t c) { return c != 0; }))
    throw FormatError("program: no room for another section header");

  std::uint64_t virtualEnd = 0;
  for (const Section& s : pe.Sections)
    virtualEnd = std::max<std::uint64_t>(virtualEnd, static_cast<std::uint64_t>(s.VirtualAddress) +
                                                         std::max(s.VirtualSize, s.RawSize));
  std::uint32_t rva = AlignUp(virtualEnd, pe.SectionAlignment);
  Bytes tree = WriteTree(resources, rva);
  std::uint32_t rawSize = AlignUp(tree.size(), pe.FileAlignment);
  // The new section's bytes follow the last section's; whatever followed
  // them (a symbol table, data appended to the program) moves behind it.
  std::uint64_t rawEnd = pe.SizeOfHeaders;
  for (const Section& s : pe.Sections)
    if (s.RawSize != 0) rawEnd = std::max<std::uint64_t>(rawEnd, static_cast<std::uint64_t>(s.RawOffset) + s.RawSize);
  rawEnd = std::min<std::uint64_t>(rawEnd, program.size());
  std::uint32_t rawOffset = AlignUp(rawEnd, pe.FileAlignment);

  Bytes out(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(rawEnd));
  out.resize(rawOffset, 0);
  out.insert(out.end(), tree.begin(), tree.end());
  out.resize(static_cast<std::size_t>(rawOffset) + rawSize, 0);
  std::uint64_t moved = out.size() - rawEnd;
  out.insert(out.end(), program.begin() + static_cast<std::ptrdiff_t>(rawEnd), program.end());
  std::uint32_t symbols = U32(program, pe.FileHeader + 8);
  if (symbols != 0 && symbols >= rawEnd) Put32(out, pe.FileHeader + 8, static_cast<std::uint32_t>(symbols + moved));

  // The old resource section keeps its bytes under another name.
  std::uint32_t oldRva = U32(program, pe.Directory(2));
  for (const Section& s : pe.Sections) {
    if (oldRva != 0 && oldRva >= s.VirtualAddress && oldRva - s.VirtualAddress < std::max(s.VirtualSize, s.RawSize)) {
      const char name[8] = {'.', 'o', 'l', 'd', 'r', 's', 'r', 'c'};
      std::copy(name, name + 8, out.begin() + static_cast<std::ptrdiff_t>(s.HeaderAt));
    }
  }
  const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  std::copy(name, name + 8, out.begin() + static_cast<std::ptrdiff_t>(header));
  Put32(out, header + 8, static_cast<std::uint32_t>(tree.size()));
  Put32(out, header + 12, rva);
  Put32(out, header + 16, rawSize);
  Put32(out, header + 20, rawOffset);
  Put32(out, header + 36, 0x40000040u);  // initialized data, readable
  Put16(out, pe.FileHeader + 6, static_cast<std::uint32_t>(pe.Sections.size() + 1));
  Put32(out, pe.Optional + 56, AlignUp(static_cast<std::uint64_t>(rva) + tree.size(), pe.SectionAlignment));
  Put32(out, pe.Directory(2), rva);
  Put32(out, pe.Directory(2) + 4, static_cast<std::uint32_t>(tree.size()));
  Put32(out, pe.Optional + 64, PeChecksum(out));
  return out;
}

std::uint32_t PeChecksum(const Bytes& program) {
  if (program.size() < 64) throw FormatError("program: no MZ header");
  const std::uint64_t field = std::uint64_t(U32(program, 0x3C)) + 24 + 64;  // in the optional header
  std::uint64_t sum = 0;
  for (std::uint64_t at = 0; at < program.size(); at += 2) {
    if (at == field || at == field + 2) continue;
    std::uint32_t word = program[at];
    if (at + 1 < program.size()) word |= std::uint32_t(program[at + 1]) << 8;
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + program.size());
}

Bytes WithoutSignature(const Bytes& program) {
  const CertificateTable table = FindCertificateTable(MemorySource(program));
  if (!table.Present()) return program;
  PeLayout pe = ReadLayout(program);
  const std::uint32_t offset = table.Offset, size = table.Size;
  if (std::uint64_t(offset) + size != program.size() || offset < pe.SizeOfHeaders)
    throw FormatError("program: its certificate table does not end the file");
  Bytes out(program.begin(), program.begin() + offset);
  Put32(out, pe.Directory(4), 0);
  Put32(out, pe.Directory(4) + 4, 0);
  Put32(out, pe.Optional + 64, PeChecksum(out));
  return out;
}

}  // namespace anz::tools
