// Where the package of a program file ends once the program is signed: the
// certificate table (data directory 4) follows the package, and the reader
// must find the trailer before it, or refuse the file as damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "package/format/ContainerEnd.h"
#include "package/format/ContainerReader.h"
#include "package/format/ContainerWriter.h"

namespace anz {
namespace {

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The headers of a program and nothing else: "MZ", the PE signature at 0x40,
// an optional header with `directories` data directories. A PE32 program's
// optional header is 224 bytes with the count at 92; a PE32+ (64-bit) one's
// is 240 bytes with the count at 108, the directories following the count.
constexpr std::size_t kPe = 0x40, kOptional = kPe + 24, kDirectories = kOptional + 96;
constexpr std::size_t kDirectories64 = kOptional + 112;
Bytes MinimalProgram(std::uint32_t directories = 16, bool pe32plus = false) {
  const std::size_t optionalSize = pe32plus ? 240 : 224;
  Bytes b(kOptional + optionalSize, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, kPe);
  b[kPe] = 'P';
  b[kPe + 1] = 'E';
  b[kPe + 20] = static_cast<std::uint8_t>(optionalSize);  // SizeOfOptionalHeader
  b[kOptional] = 0x0B;
  b[kOptional + 1] = pe32plus ? 0x02 : 0x01;
  Put32(b, kOptional + (pe32plus ? 108 : 92), directories);
  return b;
}

PackageContent SmallPackage() {
  PackageContent content;
  content.Mode = CompressMode::Stored;
  content.Config = Bytes(40, 'c');
  content.UnpackLibrary = Bytes(30, 'u');
  content.CodecLibrary = Bytes(20, 'd');
  content.MusicLibrary = Bytes(10, 'm');
  content.Uninstaller = Bytes{};  // the trailer then ends in zero bytes
  content.Files.push_back({0, {Bytes(77, 'f')}});
  return content;
}

void SetTable(Bytes& program, std::uint32_t offset, std::uint32_t size) {
  Put32(program, kDirectories + 4 * 8, offset);
  Put32(program, kDirectories + 4 * 8 + 4, size);
}

// The program signed as a signing tool does it: `padding` bytes, then a
// table of `tableSize` bytes recorded in data directory 4.
Bytes Signed(Bytes program, const Bytes& padding, std::uint32_t tableSize = 24) {
  program.insert(program.end(), padding.begin(), padding.end());
  const auto offset = static_cast<std::uint32_t>(program.size());
  program.resize(program.size() + tableSize, 0x5A);
  SetTable(program, offset, tableSize);
  return program;
}

TEST(ContainerWriter, EveryContainerEndsOnAnEightByteBoundary) {
  for (std::size_t stubSize : {std::size_t(0x200), std::size_t(0x201), std::size_t(0x207)}) {
    Bytes stub = MinimalProgram();
    stub.resize(stubSize, 0);
    Bytes setup = WriteSelfContained(stub, SmallPackage());
    EXPECT_EQ(setup.size() % 8, 0u) << "a signing tool would pad a " << stubSize << "-byte stub's setup";
    ContainerContent content = ReadContainer(MemorySource(setup));
    EXPECT_EQ(std::uint64_t(content.Trailer.HeaderBlock.Offset) + content.Trailer.HeaderBlock.Size,
              setup.size() - PackageTrailer::kSize)
        << "the header block no longer ends at the trailer";
  }
}

// A setup as built before packages were aligned: the header block right
// after the chunks, the length whatever it comes to.
Bytes UnalignedSetup(std::size_t stubExtra) {
  Bytes stub = MinimalProgram();
  stub.resize(stub.size() + stubExtra, 0);
  Bytes setup = WriteSelfContained(stub, SmallPackage());
  ContainerContent content = ReadContainer(MemorySource(setup));
  std::uint32_t chunksEnd = 0;
  for (const ChunkEntry& e : content.Header.Chunks) chunksEnd = std::max(chunksEnd, e.Offset + e.Length);
  const Bytes header(setup.begin() + content.Trailer.HeaderBlock.Offset, setup.end() - PackageTrailer::kSize);
  PackageTrailer trailer = content.Trailer;
  trailer.HeaderBlock.Offset = chunksEnd;
  const auto raw = trailer.Save();
  setup.resize(chunksEnd);
  setup.insert(setup.end(), header.begin(), header.end());
  setup.insert(setup.end(), raw.begin(), raw.end());
  return setup;
}

// An unaligned setup to which a signing tool adds `padding` zero bytes.
Bytes SetupNeedingPadding(std::size_t padding) {
  for (std::size_t extra = 0; extra < 8; ++extra) {
    Bytes setup = UnalignedSetup(extra);
    if ((8 - setup.size() % 8) % 8 == padding) return setup;
  }
  ADD_FAILURE() << "no stub length needs " << padding << " bytes of padding";
  return {};
}

TEST(ContainerEnd, ZeroToSevenZeroBytesOfPaddingBeforeTheTable) {
  for (std::size_t padding = 0; padding <= 7; ++padding) {
    Bytes setup = SetupNeedingPadding(padding);
    const std::size_t packageEnd = setup.size();
    Bytes signedSetup = Signed(setup, Bytes(padding, 0));
    MemorySource file(signedSetup);
    EXPECT_EQ(ContainerEnd(file), packageEnd) << padding << " bytes of padding";
    ProgramContainer container(std::make_unique<MemorySource>(signedSetup));
    ContainerContent content = ReadContainer(container);
    EXPECT_TRUE(content.HasPackage);
    EXPECT_EQ(content.Header.Config, Bytes(40, 'c')) << padding << " bytes of padding";
  }
}

// Signed programs whose table must be found: a PE32+ image keeps its data
// directories at another offset, and a table of exactly its 8-byte head is
// the smallest one allowed.
TEST(ContainerEnd, FindsTheTableOfEverySignedProgramShape) {
  struct Shape {
    const char* name;  // the fault that missing it would be
    Bytes program;
    std::size_t directories;
    std::uint32_t tableSize;
  };
  const Shape shapes[] = {
      {"PE32 with a usual table", MinimalProgram(), kDirectories, 24},
      {"PE32 with a table of exactly its 8-byte head", MinimalProgram(), kDirectories, 8},
      {"PE32+ read at the PE32 offsets", MinimalProgram(16, true), kDirectories64, 24},
  };
  for (const Shape& shape : shapes) {
    Bytes setup = WriteSelfContained(shape.program, SmallPackage());
    const std::size_t packageEnd = setup.size();
    const auto offset = static_cast<std::uint32_t>(setup.size());
    setup.resize(setup.size() + shape.tableSize, 0x5A);
    Put32(setup, shape.directories + 4 * 8, offset);
    Put32(setup, shape.directories + 4 * 8 + 4, shape.tableSize);
    try {
      EXPECT_EQ(ContainerEnd(MemorySource(setup)), packageEnd) << shape.name;
    } catch (const FormatError& e) {
      ADD_FAILURE() << shape.name << ": refused: " << e.what();
    }
  }
}

TEST(ContainerEnd, WithoutTableTheContainerIsTheWholeFile) {
  Bytes setup = WriteSelfContained(MinimalProgram(), SmallPackage());
  EXPECT_EQ(ContainerEnd(MemorySource(setup)), setup.size());
  // Data directory 4 is not there when the program has only four: the
  // bytes where it would be are not read as a table.
  Bytes fewDirectories = MinimalProgram(4);
  Put32(fewDirectories, kDirectories + 32, 0x100);
  Put32(fewDirectories, kDirectories + 36, 0x10);
  Bytes setup4 = WriteSelfContained(fewDirectories, SmallPackage());
  EXPECT_EQ(ContainerEnd(MemorySource(setup4)), setup4.size()) << "a fifth directory read past the count";
  // A bare container (no MZ header), such as _Setup.dat.
  Bytes bare = WriteResourceContainer(SmallPackage());
  EXPECT_EQ(ContainerEnd(MemorySource(bare)), bare.size());
}

struct DamagedCase {
  const char* name;  // the fault that accepting it would be
  std::function<Bytes(const Bytes& setup)> make;
  const char* message;
};

TEST(ContainerEnd, TableEntriesThatDoNotFollowThePackageAreDamage) {
  const DamagedCase cases[] = {
      {"table reaching past the end of the file",
       [](const Bytes& s) {
         Bytes b = Signed(s, {});
         SetTable(b, static_cast<std::uint32_t>(s.size()), 25);
         return b;
       },
       "reaches past the end"},
      {"table that does not reach the end (bytes appended after signing)",
       [](const Bytes& s) {
         Bytes b = Signed(s, {});
         b.push_back(0);
         return b;
       },
       "ends before the end"},
      {"signed stub with the package appended after it (table inside the file's start)",
       [](const Bytes& s) {
         Bytes b = s;
         SetTable(b, 0x100, 0x20);
         return b;
       },
       "ends before the end"},
      {"table pointing inside the package, reaching the end",
       [](const Bytes& s) {
         Bytes b = s;
         SetTable(b, static_cast<std::uint32_t>(s.size() - 300), 300);
         return b;
       },
       "no package trailer ends"},
      {"table overlapping the trailer",
       [](const Bytes& s) {
         Bytes b = s;
         SetTable(b, static_cast<std::uint32_t>(s.size() - 40), 40);
         return b;
       },
       "no package trailer ends"},
      {"table at offset 0 covering the whole file",
       [](const Bytes& s) {
         Bytes b = s;
         SetTable(b, 0, static_cast<std::uint32_t>(s.size()));
         return b;
       },
       "no package trailer ends"},
      {"padding that is not zero bytes",
       [](const Bytes& s) { return Signed(s, Bytes{0, 0, 7, 0}); },
       "no package trailer ends"},
      {"eight bytes of padding",
       [](const Bytes& s) { return Signed(s, Bytes(8, 0)); },
       "no package trailer ends"},
      {"table smaller than its head",
       [](const Bytes& s) { return Signed(s, {}, 4); },
       "smaller than its 8-byte head"},
  };
  const Bytes setup = WriteSelfContained(MinimalProgram(), SmallPackage());
  ASSERT_EQ(ContainerEnd(MemorySource(Signed(setup, {}))), setup.size());
  for (const DamagedCase& c : cases) {
    Bytes damaged = c.make(setup);
    try {
      ContainerEnd(MemorySource(damaged));
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

// Whether a program carries its own package decides whether files beside
// it may stand in for one: a wrong "no" lets a planted "_Setup.dat" replace
// a signed setup's package, a wrong "yes" (or a throw) breaks a bare media
// program.
TEST(CarriesPackage, ProgramsWithAndWithoutAPackage) {
  const Bytes setup = WriteSelfContained(MinimalProgram(), SmallPackage());
  Bytes stub = MinimalProgram();
  stub.resize(0x400, 0);
  Bytes zeroMarker = setup;
  Put32(zeroMarker, zeroMarker.size() - PackageTrailer::kSize, 0);
  Bytes stubWithZeros = stub;
  stubWithZeros.resize(stub.size() + PackageTrailer::kSize, 0);
  Bytes signedPastEnd = Signed(setup, {});
  SetTable(signedPastEnd, static_cast<std::uint32_t>(setup.size()), 25);
  const struct {
    const char* name;
    Bytes program;
    bool carries;
  } cases[] = {
      {"appended package", setup, true},
      {"appended package, signed", Signed(setup, {}), true},
      {"unaligned package, signed with 3 bytes of padding", Signed(SetupNeedingPadding(3), Bytes(3, 0)), true},
      {"bare program", stub, false},
      {"bare program, signed", Signed(stub, {}), false},
      {"bare program ending in 96 zero bytes", stubWithZeros, false},
      {"package whose marker is zero", zeroMarker, false},
      {"shorter than a trailer", Bytes{'M', 'Z', 0, 0}, false},
      {"table reaching past the end of the file", signedPastEnd, false},
  };
  for (const auto& c : cases) {
    bool carries = !c.carries;
    EXPECT_NO_THROW(carries = CarriesPackage(MemorySource(c.program))) << c.name;
    EXPECT_EQ(carries, c.carries) << c.name;
  }
}

TEST(ProgramContainer, ReadsStopAtTheContainerEnd) {
  const Bytes setup = WriteSelfContained(MinimalProgram(), SmallPackage());
  ProgramContainer container(std::make_unique<MemorySource>(Signed(setup, {})));
  EXPECT_EQ(container.Size(), setup.size());
  std::uint8_t byte = 0;
  EXPECT_THROW(container.ReadAt(setup.size(), &byte, 1), FormatError) << "a read reached the certificate table";
}

}  // namespace
}  // namespace anz
