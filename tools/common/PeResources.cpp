#include "common/PeResources.h"

#include <algorithm>
#include <map>

#include "base/ByteIo.h"
#include "package/format/ContainerEnd.h"
#include "package/format/PeImage.h"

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

using Section = PeSection;

// The headers of a PE program, where the builder needs them: Directory(i)
// is the file offset of data directory i's entry.
struct PeLayout : PeImage {
  std::uint64_t Directory(int index) const { return DirectoryAt(index); }
};

PeLayout ReadLayout(const Bytes& b) {
  PeLayout pe{RequirePeImage(MemorySource(b))};
  if (pe.DirectoryCount < 5) throw FormatError("program: too few data directories");
  return pe;
}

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
  const MemorySource file(program);
  std::vector<Resource> resources;
  for (ResourceEntry& entry : ReadResourceEntries(file, RequirePeImage(file))) {
    Resource r;
    r.Type = std::move(entry.Type);
    r.Name = std::move(entry.Name);
    r.Language = entry.Language;
    r.CodePage = entry.CodePage;
    r.Data = file.ReadBytes(entry.Offset, entry.Size);
    resources.push_back(std::move(r));
  }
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
