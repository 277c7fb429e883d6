/*
 * Walks a PE program's resource directory into a flat list and picks single resources out of it by
 * name. ReadResourceEntries works out how many bytes the directory may use, and TreeReader follows
 * the three table levels within that range. Offsets inside the tables count from the directory's
 * start and pass through At, while a data entry holds a memory address, which
 * PeImage::FileOffsetOf translates. FindMediaResource joins the steps: headers, entries, then the
 * search.
 */
#include "package/format/PeResourceTree.h"

namespace anz {
namespace {

class TreeReader {
 public:
  // One unit of budget for each 16 bytes of span: 0x800 bytes allow 128 tables and data entries
  // together.
  TreeReader(const ByteSource& file, const PeImage& pe, std::uint64_t base, std::uint64_t span)
      : file_(file), pe_(pe), base_(base), span_(span), budget_(span / 16) {}

  std::vector<ResourceEntry> Read() {
    std::vector<ResourceEntry> out;
    for (const auto& [type, typeTable] : Entries(0, true)) {
      for (const auto& [name, nameTable] : Entries(typeTable, true)) {
        for (const auto& [language, leaf] : Entries(nameTable, false)) {
          // Entries pays for each table it reads; a data entry is paid for here.
          Spend();
          ResourceEntry r;
          r.Type = type;
          r.Name = name;
          r.Language = language.Number;
          // A data entry is 16 bytes: address, size, code page and a reserved dword that is not
          // read.
          const std::uint64_t at = At(leaf, 16);
          const std::uint32_t rva = U32(at);
          r.Size = U32(at + 4);
          r.CodePage = U32(at + 8);
          r.Offset = pe_.FileOffsetOf(rva, r.Size);
          out.push_back(std::move(r));
        }
      }
    }
    return out;
  }

 private:
  std::uint32_t U32(std::uint64_t at) const {
    std::uint8_t b[4];
    file_.ReadAt(at, b, 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
  }
  std::uint16_t U16(std::uint64_t at) const {
    std::uint8_t b[2];
    file_.ReadAt(at, b, 2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
  }

  // The file offset of `n` bytes at `offset` in the directory.
  std::uint64_t At(std::uint64_t offset, std::uint64_t n) const {
    // Written as a subtraction so that a large offset and length cannot wrap around the test.
    if (offset > span_ || n > span_ - offset)
      Raise(FormatError("program: a resource entry lies outside its directory's section"));
    return base_ + offset;
  }

  // Every table and data entry of a sound directory is a distinct run of at
  // least 16 bytes; a directory that visits more refers to its entries
  // again and again, and would keep the reader busy for ever.
  void Spend() {
    if (budget_ == 0) Raise(FormatError("program: the resource directory refers to its entries more than once"));
    --budget_;
  }

  // A table's entries: their ids and the offsets they point at, which must
  // be tables (`tables`) or data entries.
  std::vector<std::pair<ResourceId, std::uint32_t>> Entries(std::uint32_t offset, bool tables) {
    Spend();
    const std::uint64_t at = At(offset, 16);
    // Entries with a text name are counted at 12, numbered ones at 14, and both kinds follow in
    // one run. The sum is taken in 32 bits, since two 16-bit counts can exceed 65535.
    const std::uint32_t count = std::uint32_t(U16(at + 12)) + U16(at + 14);
    // Called for its check alone: the header was tested above, now the entries with it. Three
    // entries need 16 + 24 = 40 bytes. This must precede the reserve and the loop, which rely on
    // the count.
    At(offset, 16 + 8ull * count);
    std::vector<std::pair<ResourceId, std::uint32_t>> entries;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t entry = at + 16 + 8ull * i;
      const std::uint32_t name = U32(entry);
      const std::uint32_t target = U32(entry + 4);
      // The top bit of the target marks a further table. It must be set on the type and name
      // levels and clear on the language level, which also fixes the depth of the walk.
      if (((target & 0x80000000u) != 0) != tables)
        Raise(FormatError("program: the resource directory is not three levels deep"));
      ResourceId id;
      // With the top bit set, the other 31 bits are the offset of a text: a 16-bit length in
      // UTF-16 units, then the units. The length has to be checked and read before the extent of
      // the text is known, hence the two calls of At.
      if (name & 0x80000000u) {
        const std::uint64_t text = At(name & 0x7FFFFFFFu, 2);
        const std::uint16_t length = U16(text);
        At(name & 0x7FFFFFFFu, 2ull + 2ull * length);
        id.Text.reserve(length);
        for (std::uint16_t c = 0; c < length; ++c) id.Text += static_cast<char16_t>(U16(text + 2 + 2ull * c));
      } else {
        id.Number = static_cast<std::uint16_t>(name);
      }
      entries.emplace_back(std::move(id), target & 0x7FFFFFFFu);
    }
    return entries;
  }

  const ByteSource& file_;
  const PeImage& pe_;
  std::uint64_t base_, span_;
  std::uint64_t budget_;
};

bool SameAsciiFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  // Only a to z change, so m (0x6D) becomes M (0x4D); other characters must match exactly.
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// For error messages only: whatever is not printable ASCII shows as a question mark.
std::string Ascii(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

std::vector<ResourceEntry> ReadResourceEntries(const ByteSource& file, const PeImage& pe) {
  const PeDirectory directory = pe.Directory(kPeResourceDirectory);
  if (directory.Address == 0 || directory.Size == 0) return {};
  // The tables may run to the end of their section whatever size the
  // header states, but never past the section's bytes in the file.
  const std::uint64_t base = pe.FileOffsetOf(directory.Address, 16);
  // Never null here: FileOffsetOf has just found a section for the same address and would have
  // thrown otherwise.
  const PeSection& section = *pe.SectionOf(directory.Address);
  std::uint64_t span = std::uint64_t(section.RawOffset) + section.RawSize - base;
  // A section header may state more raw bytes than the file has, so the end of the file limits the
  // span too.
  if (span > pe.FileSize - base) span = pe.FileSize - base;
  return TreeReader(file, pe, base, span).Read();
}

std::optional<ResourceEntry> FindOnlyResource(const std::vector<ResourceEntry>& resources, std::u16string_view type,
                                              std::u16string_view name) {
  std::optional<ResourceEntry> found;
  std::string languages;
  std::size_t count = 0;
  for (const ResourceEntry& r : resources) {
    // Numeric types and names have an empty Text and are passed over, so a resource of the numeric
    // type 10 does not match "RCDATA".
    if (r.Type.Text.empty() || r.Name.Text.empty()) continue;
    if (!SameAsciiFolded(r.Type.Text, type) || !SameAsciiFolded(r.Name.Text, name)) continue;
    // The first match is kept, but the loop goes on so that the message can give the full count
    // and the languages.
    if (!found) found = r;
    languages += (count++ ? ", " : "") + std::to_string(r.Language);
  }
  if (count > 1)
    Raise(FormatError("package: the " + Ascii(name) + " resource is there " + std::to_string(count) +
                      " times (languages " + languages +
                      "): Windows would choose one by the user's language; no builder writes more than one"));
  return found;
}

std::optional<ResourceEntry> FindMediaResource(const ByteSource& file) {
  // Only a file that is no PE program gives an empty result here; a PE program with broken headers
  // still throws.
  std::optional<PeImage> pe = ReadPeImage(file);
  if (!pe) return std::nullopt;
  return FindOnlyResource(ReadResourceEntries(file, *pe), u"RCDATA", u"MEDIA");
}

}  // namespace anz
