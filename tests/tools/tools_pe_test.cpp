// The one PE reader of the tree (src/package/format/PeImage, PeResourceTree)
// on hostile programs: the inspector must describe what Windows would load
// or refuse, never bytes Windows would not read.
#include <gtest/gtest.h>

#include <algorithm>

#include "ToolsFixture.h"
#include "common/PeResources.h"
#include "inspect/PackageFile.h"
#include "package/format/ContainerEnd.h"
#include "package/format/PeResourceTree.h"

namespace anz::tools::test {
namespace {

void Put32(Bytes& b, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}
void Put16(Bytes& b, std::size_t at, std::uint32_t value) {
  b.at(at) = static_cast<std::uint8_t>(value);
  b.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

// TinyProgram's layout: PE header at 0x40, section headers at 0x138.
const std::size_t kSections = 0x40 + 24 + 224;

// A resource container of a package whose product is named `name`.
Bytes Container(const ToolsFixture& fixture, const std::string& name) {
  fixture.WriteFile("product/a.txt", "a");
  fs::path manifest = fixture.WriteManifest("[product]\nname = \"" + name +
                                            "\"\n\n[[files]]\nsource = \"a.txt\"\ndest = 'x'\n");
  return WriteResourceContainer(EncodePackage(ReadManifest(manifest), fixture.Images()));
}

Resource Media(const Bytes& container, std::uint16_t language) {
  Resource r;
  r.Type.Text = u"RCDATA";
  r.Name.Text = u"MEDIA";
  r.Language = language;
  r.Data = container;
  return r;
}

// TinyProgram with `resources` added: a third section ".rsrc" at address
// 0x3000, file offset 0x600.
Bytes ProgramWith(const std::vector<Resource>& resources) {
  Bytes tiny = TinyProgram();
  std::vector<Resource> all = ReadResources(tiny);
  all.insert(all.end(), resources.begin(), resources.end());
  return WithResources(tiny, all);
}

// The file position of the data entry (address, size) of `entry`.
std::size_t LeafOf(const Bytes& program, const ResourceEntry& entry) {
  Bytes leaf(8);
  Put32(leaf, 0, 0x3000 + static_cast<std::uint32_t>(entry.Offset - 0x600));
  Put32(leaf, 4, entry.Size);
  auto found = std::search(program.begin() + 0x600, program.end(), leaf.begin(), leaf.end());
  EXPECT_NE(found, program.end());
  return static_cast<std::size_t>(found - program.begin());
}

ResourceEntry MediaEntry(const Bytes& program) {
  MemorySource file(program);
  std::optional<ResourceEntry> media = FindMediaResource(file);
  EXPECT_TRUE(media.has_value());
  return media.value_or(ResourceEntry{});
}

std::string OpenError(const ToolsFixture& fixture, const Bytes& program) {
  fs::path path = fixture.WriteFile("hostile.exe", std::string(program.begin(), program.end()));
  try {
    PackageFile package(path);
    return "opened, product " + package.Config().GetProductName();
  } catch (const FormatError& e) {
    return e.what();
  }
}

// The first reader took the first language, Windows takes the user's: the
// inspector described one package while another installed.
TEST(HostileProgram, AMediaResourceInTwoLanguagesIsADamagedPackage) {
  ToolsFixture fixture;
  const Bytes program = ProgramWith({Media(Container(fixture, "first"), 1033), Media(Container(fixture, "second"), 2052)});
  const std::string error = OpenError(fixture, program);
  EXPECT_NE(error.find("the MEDIA resource is there 2 times (languages 1033, 2052)"), std::string::npos) << error;

  // One language alone is read, whichever it is.
  const std::string one = OpenError(fixture, ProgramWith({Media(Container(fixture, "second"), 2052)}));
  EXPECT_EQ(one, "opened, product second");
}

struct Hostile {
  const char* name;
  void (*damage)(Bytes& program, const ResourceEntry& media, std::size_t leaf);
  const char* expected;
};
void PrintTo(const Hostile& h, std::ostream* out) { *out << h.name; }

const Hostile kHostile[] = {
    // The .text section moved high with a file offset near 4 GiB: 32-bit
    // sums wrapped round to the real container at the start of the file.
    {"OffsetPastFourGigabytes",
     [](Bytes& b, const ResourceEntry& media, std::size_t leaf) {
       Put32(b, kSections + 8, 0x10000000u);   // virtual size
       Put32(b, kSections + 12, 0x100000u);    // address
       Put32(b, kSections + 16, 0x10000000u);  // bytes in the file
       Put32(b, kSections + 20, 0xFFFFF000u);  // file offset
       Put32(b, leaf, 0x100000u + 0x1000u + static_cast<std::uint32_t>(media.Offset));
     },
     "lie outside the file"},
    // The data run from the section's last file bytes into the part that
    // memory fills with zeros; the file holds other bytes there.
    {"DataInTheZeroFilledTail",
     [](Bytes& b, const ResourceEntry&, std::size_t leaf) {
       const std::size_t third = kSections + 80;
       const std::uint32_t raw = b[third + 16] | b[third + 17] << 8 | b[third + 18] << 16;
       Put32(b, third + 8, raw + 0x100000u);  // virtual size beyond the file bytes
       Put32(b, leaf, 0x3000 + raw - 16);
     },
     "beyond their section's bytes in the file"},
    {"AddressInNoSection", [](Bytes& b, const ResourceEntry&, std::size_t leaf) { Put32(b, leaf, 0x7000000u); },
     "lies in no section"},
    {"SectionTablePastTheEnd", [](Bytes& b, const ResourceEntry&, std::size_t) { Put16(b, 0x40 + 6, 0xFFFF); },
     "section table runs past the end"},
    {"OptionalHeaderTooShort", [](Bytes& b, const ResourceEntry&, std::size_t) { Put16(b, 0x40 + 20, 90); },
     "optional header is too short"},
};

class HostilePrograms : public ::testing::TestWithParam<Hostile> {};

// Each fault is refused by the inspector with its reason, and the builder's
// reader (the same one) refuses it too.
TEST_P(HostilePrograms, AreRefusedWithTheirReason) {
  ToolsFixture fixture;
  Bytes program = ProgramWith({Media(Container(fixture, "product"), 2052)});
  const ResourceEntry media = MediaEntry(program);
  const std::size_t leaf = LeafOf(program, media);
  GetParam().damage(program, media, leaf);
  const std::string error = OpenError(fixture, program);
  EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
  try {
    ReadResources(program);
    FAIL() << "the builder's reader accepted it";
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
  }
}
INSTANTIATE_TEST_SUITE_P(Pe, HostilePrograms, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// Three tables of eight entries each, the types all naming one table of
// names, the names one table of languages, the languages one data entry:
// 512 resources from 260 bytes, and with 255 entries 16 million. A sound
// directory holds each table and data entry once.
TEST(HostileProgram, ADirectoryThatRefersToItsEntriesAgainIsRefused) {
  Bytes program = TinyProgram();
  const std::size_t r = 0x400;
  std::fill(program.begin() + r, program.begin() + r + 0x200, std::uint8_t{0});
  const std::size_t tables[3] = {0, 80, 160};
  for (int level = 0; level < 3; ++level) {
    const std::size_t at = r + tables[level];
    Put16(program, at + 14, 8);
    for (std::size_t i = 0; i < 8; ++i) {
      Put32(program, at + 16 + 8 * i, static_cast<std::uint32_t>(i + 1));
      Put32(program, at + 20 + 8 * i, level < 2 ? (0x80000000u | static_cast<std::uint32_t>(tables[level + 1])) : 240u);
    }
  }
  Put32(program, r + 240, 0x2000 + 256);
  Put32(program, r + 244, 4);
  try {
    ReadResources(program);
    FAIL() << "accepted";
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find("refers to its entries more than once"), std::string::npos) << e.what();
  }

  // The same entries, each table holding one: read as one resource.
  for (std::size_t at : tables) Put16(program, r + at + 14, 1);
  std::vector<Resource> resources = ReadResources(program);
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources[0].Data.size(), 4u);
}

// Setup.exe finds its certificate table through the same headers: a
// program without one, and damaged headers, as before.
TEST(HostileProgram, TheCertificateTableComesFromTheSameHeaders) {
  Bytes program = TinyProgram();
  EXPECT_FALSE(FindCertificateTable(MemorySource(program)).Present());
  Put32(program, 0x40 + 24 + 96 + 32, 0x600);
  Put32(program, 0x40 + 24 + 96 + 36, 0x10);
  const CertificateTable table = FindCertificateTable(MemorySource(program));
  EXPECT_EQ(table.Offset, 0x600u);
  EXPECT_EQ(table.Size, 0x10u);
  // Four directories declared: the fifth is not read, whatever it holds.
  Put32(program, 0x40 + 24 + 92, 4);
  EXPECT_FALSE(FindCertificateTable(MemorySource(program)).Present());
  const std::string shortFile = "MZ but far too short";
  EXPECT_FALSE(FindCertificateTable(MemorySource(Bytes(shortFile.begin(), shortFile.end()))).Present());
}

}  // namespace
}  // namespace anz::tools::test
