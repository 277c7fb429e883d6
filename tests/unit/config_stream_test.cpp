// The configuration stream: layout, round trips and damaged input.
#include <gtest/gtest.h>

#include <cstring>

#include "config/CompileInfo.h"
#include "config/RecordIo.h"
#include "unit/ConfigSamples.h"

namespace anz {
namespace {

using test::MakeSampleConfig;

// Copies the four bytes because an offset into a byte stream need not be aligned for a 32-bit
// read. The offset is not checked, so the caller must leave at least four bytes behind it.
std::int32_t Int32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Overwrites four bytes in place and does not grow the stream, so the stream must already reach
// past offset + 4. Used to damage or rearrange a stream after it has been written.
void PutInt32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Header offsets of a list's count, position and byte length.
std::size_t CountOffset(ItemList list) { return 8 + 12 * static_cast<std::size_t>(list); }
// Each list has twelve header bytes from offset 8 on: count, position, length. The registry list
// has index 2, so its count lies at 8 + 24 = 32, its position at 36 and its length at 40. The
// fifth list ends at 68, where the opaque fields begin.
std::size_t PositionOffset(ItemList list) { return CountOffset(list) + 4; }
std::size_t LengthOffset(ItemList list) { return CountOffset(list) + 8; }

// Reads into a fresh object, so nothing from an earlier parse can show in the result. A
// FormatError passes through to the caller, which the damage test relies on.
TCompileInfo Parse(const std::vector<std::uint8_t>& bytes) {
  TCompileInfo info;
  info.ParseStream(bytes.data(), bytes.size());
  return info;
}

TEST(ConfigStream, WriteThenReadGivesBackEveryField) {
  const TCompileInfo original = MakeSampleConfig();
  const TCompileInfo read = Parse(original.WriteStream());
  EXPECT_EQ(read.SectionItems(), original.SectionItems());
  EXPECT_EQ(read.FileItems(), original.FileItems());
  EXPECT_EQ(read.RegistryItems(), original.RegistryItems());
  EXPECT_EQ(read.ShortcutItems(), original.ShortcutItems());
  EXPECT_EQ(read.ComponentItems(), original.ComponentItems());
  EXPECT_EQ(read.ProductGuid(), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  // Spot checks that would fail if two fields of a record were swapped.
  EXPECT_EQ(read.FileItems()[0].Size, 123456789012LL);
  EXPECT_EQ(read.FileItems()[4].Flags, 0xFFFF);
  EXPECT_EQ(read.ComponentItems()[0].Size, 1048576);
  EXPECT_EQ(read.ComponentItems()[0].When, 1);
  EXPECT_EQ(read.ShortcutItems()[1].Kind, 1);
}

TEST(ConfigStream, ListsFollowTheHeaderInOrderAndChainTheirPlaces) {
  const std::vector<std::uint8_t> bytes = MakeSampleConfig().WriteStream();
  EXPECT_EQ(Int32At(bytes, 0), 6);
  EXPECT_EQ(Int32At(bytes, 4), 0);
  const std::int32_t counts[] = {5, 5, 2, 2, 1};
  // The first list begins right behind the 836-byte header, and each length is added to find where
  // the next list must begin. After the fifth list the sum must equal the stream size, which
  // leaves no gap and no spare bytes.
  std::int32_t expectedPosition = 836;
  for (int i = 0; i < 5; ++i) {
    const auto list = static_cast<ItemList>(i);
    EXPECT_EQ(Int32At(bytes, CountOffset(list)), counts[i]) << ItemListName(list);
    EXPECT_EQ(Int32At(bytes, PositionOffset(list)), expectedPosition) << ItemListName(list);
    expectedPosition += Int32At(bytes, LengthOffset(list));
  }
  EXPECT_EQ(static_cast<std::size_t>(expectedPosition), bytes.size());
  // ProductGuid: a length byte at 580, then the text, zeros behind it.
  EXPECT_EQ(bytes[580], 36);
  // The text takes 36 bytes from 581 up to 616. The rest of its 256-byte field, 617 to 835, must
  // be zero, and the list records follow at 836.
  EXPECT_EQ(std::string(bytes.begin() + 581, bytes.begin() + 617),
            "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  for (std::size_t i = 617; i < 836; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(ConfigStream, RoundTripIsByteIdenticalAndKeepsOpaqueFields) {
  std::vector<std::uint8_t> bytes = MakeSampleConfig().WriteStream();
  // Fill both opaque fields, leave bytes behind the GUID text, and a header
  // value the reader does not interpret.
  for (std::size_t i = 68; i < 580; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // Offset 700 lies inside the GUID field but behind its 36 characters. The byte survives only if
  // the field is kept as raw bytes and not rebuilt from the text.
  bytes[700] = 0xAA;
  // The writer itself puts 6 and 0 in these two places. Other values must neither be refused nor
  // be reset when the stream is written again.
  PutInt32(bytes, 0, 9);
  PutInt32(bytes, 4, -3);
  EXPECT_EQ(Parse(bytes).WriteStream(), bytes);
}

TEST(ConfigStream, EmptyStringsTakeFourBytesAndEmptyListsPointAtTheEnd) {
  TCompileInfo info;
  info.SectionItems() = {TCOMPILE_INFO_DATA{}};
  info.FileItems() = {TCOMPILE_FILE_DATA{}};
  const std::vector<std::uint8_t> bytes = info.WriteStream();
  // A section record is three strings and one byte. An empty string is just its 4-byte length, so
  // the record takes 3 * 4 + 1 = 13 bytes.
  EXPECT_EQ(Int32At(bytes, LengthOffset(ItemList::Section)), 3 * 4 + 1);
  // The fixed fields of a file record take 4 + 8 + 8 + 1 + 2 = 23 bytes, and its three empty
  // strings add 12, which makes 35.
  EXPECT_EQ(Int32At(bytes, LengthOffset(ItemList::File)), 23 + 3 * 4);
  ASSERT_EQ(bytes.size(), 836u + 13 + 35);
  for (ItemList list : {ItemList::Registry, ItemList::Shortcut, ItemList::Component}) {
    EXPECT_EQ(Int32At(bytes, CountOffset(list)), 0);
    EXPECT_EQ(Int32At(bytes, LengthOffset(list)), 0);
    // Empty lists still get a position, here 836 + 13 + 35 = 884, the end of the stream. The
    // reader must accept a position equal to the size when the count is zero, or it would refuse
    // what the writer produces.
    EXPECT_EQ(static_cast<std::size_t>(Int32At(bytes, PositionOffset(list))), bytes.size());
  }
  const TCompileInfo read = Parse(bytes);
  EXPECT_EQ(read.SectionItems(), info.SectionItems());
  EXPECT_EQ(read.FileItems(), info.FileItems());
  EXPECT_TRUE(read.RegistryItems().empty());
  EXPECT_TRUE(read.ShortcutItems().empty());
  EXPECT_TRUE(read.ComponentItems().empty());

  // A header with every list empty is a whole stream.
  const std::vector<std::uint8_t> empty = TCompileInfo().WriteStream();
  ASSERT_EQ(empty.size(), 836u);
  EXPECT_EQ(Int32At(empty, PositionOffset(ItemList::Section)), 836);
  EXPECT_TRUE(Parse(empty).SectionItems().empty());
}

// A stream assembled field by field in the stream order, independently of
// the writer: catches a reader whose field order matches a wrong writer.
TEST(ConfigStream, ReadsRecordsInTheirStreamFieldOrder) {
  // Collects the records without a header. The position of each list is therefore 836 plus the
  // bytes written so far, and must be taken before that list's first field is written.
  ByteWriter body;
  // Writes a string as the stream holds it: a 32-bit byte count, then the bytes, with no
  // terminator.
  auto text = [&body](const std::string& s) {
    body.Write(static_cast<std::int32_t>(s.size()));
    body.WriteText(s);
  };
  const std::size_t sectionAt = 836;
  text("S"), text("K"), text("V"), body.Write<std::uint8_t>(1);
  const std::size_t fileAt = 836 + body.Size();
  // The template arguments fix the width of each field. Without them a literal would be written as
  // an int, and the fields behind it would shift.
  body.Write<std::int32_t>(42), text("P"), text("F"), text("6.1");
  body.Write<std::int64_t>(-1), body.Write<double>(1.5), body.Write<std::uint8_t>(1),
      body.Write<std::uint16_t>(0x0104);
  const std::size_t registryAt = 836 + body.Size();
  text("K"), text("N"), text("D"), text("E"), body.Write<std::uint8_t>(2);
  const std::size_t shortcutAt = 836 + body.Size();
  text("L"), text("N"), text("T"), text("A"), text("D"), text("I"), body.Write<std::uint8_t>(2);
  const std::size_t componentAt = 836 + body.Size();
  text("N"), text("1"), text("F"), text("CK"), text("CV"), text("2"), text("3");
  body.Write<std::uint8_t>(1), body.Write<std::int32_t>(777);

  // Starts from a header of zeros and fills in a count and a position for each list. The length
  // fields stay zero on purpose.
  std::vector<std::uint8_t> bytes(836, 0);
  const std::size_t places[] = {sectionAt, fileAt, registryAt, shortcutAt, componentAt};
  for (int i = 0; i < 5; ++i) {
    PutInt32(bytes, CountOffset(static_cast<ItemList>(i)), 1);
    PutInt32(bytes, PositionOffset(static_cast<ItemList>(i)), static_cast<std::int32_t>(places[i]));
  }
  bytes.insert(bytes.end(), body.Bytes().begin(), body.Bytes().end());

  const TCompileInfo info = Parse(bytes);
  // The structures are not laid out like the stream: the number is the second member here but the
  // last field of the record. The values within a record differ from one another, so two swapped
  // fields would show.
  EXPECT_EQ(info.SectionItems().at(0), (TCOMPILE_INFO_DATA{"S", 1, "K", "V"}));
  EXPECT_EQ(info.FileItems().at(0), (TCOMPILE_FILE_DATA{42, "P", "F", "6.1", -1, 1.5, 1, 0x0104}));
  EXPECT_EQ(info.RegistryItems().at(0), (TCOMPILE_REG_DATA{"K", "N", "D", "E", 2}));
  EXPECT_EQ(info.ShortcutItems().at(0), (TCOMPILE_SHOTCUT_DATA{"L", "N", "T", 2, "A", "D", "I"}));
  EXPECT_EQ(info.ComponentItems().at(0),
            (TCOMPILE_COMPONENT_DATA{"N", 777, "1", "F", 1, "CK", "CV", "2", "3"}));
  // The byte lengths in the header are not needed for reading (all zero here).
}

TEST(ConfigStream, ListsAreReadAtTheirPositionsNotInSequence) {
  // The file list placed before the section list in the stream.
  TCompileInfo sample = MakeSampleConfig();
  std::vector<std::uint8_t> bytes = sample.WriteStream();
  TCompileInfo sectionsOnly, filesOnly;
  sectionsOnly.SectionItems() = sample.SectionItems();
  filesOnly.FileItems() = sample.FileItems();
  const std::vector<std::uint8_t> sections = sectionsOnly.WriteStream();
  const std::vector<std::uint8_t> files = filesOnly.WriteStream();
  // Takes the header of the full sample, so the section and file counts are already right, and
  // puts the file records ahead of the section records.
  std::vector<std::uint8_t> swapped(bytes.begin(), bytes.begin() + 836);
  swapped.insert(swapped.end(), files.begin() + 836, files.end());
  swapped.insert(swapped.end(), sections.begin() + 836, sections.end());
  // With their counts at zero these lists need no records. Their old positions stay in the header,
  // and the shortcut list's now lies past the end of the shorter stream, so the position of an
  // empty list must not cause a refusal.
  for (ItemList list : {ItemList::Registry, ItemList::Shortcut, ItemList::Component})
    PutInt32(swapped, CountOffset(list), 0);
  PutInt32(swapped, PositionOffset(ItemList::File), 836);
  // The length of the file records is files.size() less that stream's own header. The section
  // records therefore begin at 836 + (files.size() - 836).
  PutInt32(swapped, PositionOffset(ItemList::Section),
           static_cast<std::int32_t>(836 + files.size() - 836));
  const TCompileInfo read = Parse(swapped);
  EXPECT_EQ(read.SectionItems(), sample.SectionItems());
  EXPECT_EQ(read.FileItems(), sample.FileItems());
}

// The damage is a plain function pointer, which a lambda can convert to only if it captures
// nothing. Each case therefore works from the stream it is given and rebuilds the sample when it
// needs the records.
struct DamageCase {
  const char* name;
  void (*damage)(std::vector<std::uint8_t>&);
  const char* message;  // part of the FormatError text
};

const DamageCase kDamageCases[] = {
    {"shorter than the header",
     [](std::vector<std::uint8_t>& b) { b.resize(835); },
     "configuration: the stream is 835 bytes, shorter than its 836-byte header"},
    {"negative count",
     [](std::vector<std::uint8_t>& b) { PutInt32(b, CountOffset(ItemList::Registry), -1); },
     "configuration: registry list: negative count -1"},
    {"position past the end",
     [](std::vector<std::uint8_t>& b) {
       // One past the size is the smallest position that is wrong, since a position equal to the
       // size is valid for an empty list. The expected message stops before the number, which
       // depends on the size of the sample.
       PutInt32(b, PositionOffset(ItemList::Shortcut), static_cast<std::int32_t>(b.size() + 1));
     },
     "configuration: shortcut list: position"},
    {"negative position",
     [](std::vector<std::uint8_t>& b) { PutInt32(b, PositionOffset(ItemList::File), -836); },
     "configuration: file list: position -836 lies outside the stream"},
    {"count the stream cannot hold",
     [](std::vector<std::uint8_t>& b) { PutInt32(b, CountOffset(ItemList::Section), 0x7FFFFFFF); },
     "configuration: section list: 2147483647 items cannot fit"},
    {"string length past the end",
     [](std::vector<std::uint8_t>& b) {
       // The file list's fourth item (index 3): Index, then the Path length.
       TCompileInfo info = MakeSampleConfig();
       std::size_t at = static_cast<std::size_t>(Int32At(b, PositionOffset(ItemList::File)));
       // Records vary in length with their strings, so the first three are written to a scratch
       // buffer to measure them. Four more bytes step over the Index field and reach the length of
       // Path in the fourth record.
       ByteWriter skip;
       for (int i = 0; i < 3; ++i) WriteRecord(skip, info.FileItems()[i]);
       PutInt32(b, at + skip.Size() + 4, 4000000);
     },
     "configuration: file item 3: string length 4000000 runs past the end of the stream"},
    {"negative string length",
     [](std::vector<std::uint8_t>& b) {
       // A component record begins with its name, so the list's position is also the place of the
       // first string length.
       PutInt32(b, static_cast<std::size_t>(Int32At(b, PositionOffset(ItemList::Component))), -5);
     },
     "configuration: component item 0: negative string length -5"},
    {"stream cut inside a fixed field",
     [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 2); },
     "configuration: component item 0: the stream ends early"},
};

TEST(ConfigStream, DamagedStreamsAreRejectedWithANamedProblem) {
  for (const DamageCase& c : kDamageCases) {
    std::vector<std::uint8_t> bytes = MakeSampleConfig().WriteStream();
    // Each case damages a fresh copy of the sample. The last one cuts two bytes off the end, where
    // the sole component record closes with its 32-bit size, so half of that field is missing.
    c.damage(bytes);
    try {
      Parse(bytes);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const FormatError& e) {
      // The message must name the list, and the item where one is concerned, so the search is for
      // a piece of the text and not just for the exception type.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(ConfigStream, AFailedParseLeavesTheObjectUnchanged) {
  TCompileInfo info = MakeSampleConfig();
  std::vector<std::uint8_t> bytes = TCompileInfo().WriteStream();
  // The header now promises one component, but the stream ends with the header, so there is no
  // record to read.
  PutInt32(bytes, CountOffset(ItemList::Component), 1);
  EXPECT_THROW(info.ParseStream(bytes.data(), bytes.size()), FormatError);
  // Comparing whole streams covers the lists and the header fields together. The parse must not
  // store anything in the object before the entire stream has been read successfully.
  EXPECT_EQ(info.WriteStream(), MakeSampleConfig().WriteStream());
}

TEST(ConfigStream, ParsingReplacesWhatTheObjectHeld) {
  TCompileInfo info = MakeSampleConfig();
  const std::vector<std::uint8_t> empty = TCompileInfo().WriteStream();
  info.ParseStream(empty.data(), empty.size());
  EXPECT_TRUE(info.SectionItems().empty());
  EXPECT_TRUE(info.FileItems().empty());
  // The GUID is replaced along with the lists. Had it been kept, the object would carry the
  // identity of one product and the settings of another.
  EXPECT_EQ(info.ProductGuid(), "");
}

TEST(ConfigStream, ProductGuidIsAFixedWidthText) {
  TCompileInfo info;
  // The length is stored in a single byte, and 255 characters with that byte fill the 256-byte
  // field exactly. Longer text is cut at 255 without an error.
  info.SetProductGuid(std::string(300, 'x'));
  EXPECT_EQ(info.ProductGuid(), std::string(255, 'x'));
  info.SetProductGuid("AB");
  EXPECT_EQ(info.ProductGuid(), "AB");
  const std::vector<std::uint8_t> bytes = info.WriteStream();
  EXPECT_EQ(bytes[580], 2);
  // "AB" takes offsets 581 and 582, so 583 is the first byte where an "x" of the earlier text
  // could remain.
  EXPECT_EQ(bytes[583], 0);  // the longer text before was cleared
}

}  // namespace
}  // namespace anz
