/*
 * Encodes uninstall data, compares the result byte for byte with hand-written bytes, and decodes
 * it again, both whole and damaged. A file is a 544-byte header, a 4-byte length and a zlib stream
 * from offset 548 to the end; the unpacked body holds the entries and the language text. SmallCase
 * and SmallCaseBody describe the same 48-byte body, once as a structure and once as bytes, so a
 * change to one must be made in the other. FileOf wraps a chosen header and body, which lets a
 * test damage one part while the rest stays valid.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ByteIo.h"
#include "base/Inflate.h"
#include "uninstall/UninstallData.h"

namespace anz {
namespace {

using ByteList = std::vector<std::uint8_t>;

void Append(ByteList& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}
void AppendText(ByteList& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
// Writes the low byte first on any host. The cast to unsigned comes before the shift so that a
// negative value is split by its bit pattern: -4 becomes FC FF FF FF.
void AppendInt(ByteList& out, std::int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
// Reads in the host's byte order, so it matches AppendInt on a little-endian machine. Nothing is
// bounds-checked: the caller must know that at + 4 lies within the list.
std::int32_t IntAt(const ByteList& bytes, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

UninstallData SmallCase() {
  UninstallData data;
  data.Header.ProductName = "Demo";
  data.Header.ProductGuid = "{G}";
  data.FileEntries = {{"C:\\A", kUnsFolder, 0}, {"C:\\A\\b.exe", kUnsFile, 0x0104}};
  data.RegistryEntries = {{"k", "v"}};
  data.LanguageText = "001=Hi";
  return data;
}

// The body of SmallCase written out by hand from the file layout.
ByteList SmallCaseBody() {
  ByteList body;
  // A file entry is a 4-byte text length, the text, a kind byte and a 2-byte number, low byte
  // first. The second entry is 4 + 10 + 3 = 17 bytes, and its number 0x0104 ends up as 04 01.
  Append(body, {4, 0, 0, 0}); AppendText(body, "C:\\A"); Append(body, {1, 0, 0});                 // 11 bytes
  Append(body, {10, 0, 0, 0}); AppendText(body, "C:\\A\\b.exe"); Append(body, {0, 0x04, 0x01});  // 17 bytes
  Append(body, {1, 0, 0, 0, 'k', 1, 0, 0, 0, 'v'});                                              // 10 bytes
  Append(body, {6, 0, 0, 0}); AppendText(body, "001=Hi");                                        // language text
  return body;
}

TEST(UninstallDataFile, SmallCaseHasTheExactLayout) {
  UninstallData data = SmallCase();
  ByteList file = EncodeUninstallFile(data);

  ByteList header;
  Append(header, {4}); AppendText(header, "Demo"); header.resize(256, 0);
  Append(header, {3}); AppendText(header, "{G}"); header.resize(512, 0);
  // Position, length and count of the file entries (0, 28, 2), the same for the registry entries
  // (28, 10, 1), then position and length of the extra block (38, 0). Positions count from the
  // start of the unpacked body: 11 + 17 = 28, and 28 + 10 = 38.
  for (std::int32_t field : {0, 28, 2, 28, 10, 1, 38, 0}) AppendInt(header, field);
  ASSERT_EQ(header.size(), kUninstallHeaderSize);
  ASSERT_GT(file.size(), kUninstallHeaderSize + 4);
  EXPECT_EQ(ByteList(file.begin(), file.begin() + 544), header);

  std::int32_t packed = IntAt(file, 544);
  ASSERT_EQ(static_cast<std::size_t>(packed), file.size() - 548);
  // A zlib stream at the best compression level: CMF 0x78, FLEVEL 3.
  EXPECT_EQ(file[548], 0x78);
  // The top two bits of 0xDA are the level, 3. A zlib header read as one big-endian number must
  // also divide by 31: 0x78DA is 30938 = 31 * 998.
  EXPECT_EQ(file[549], 0xDA);
  EXPECT_EQ(InflateBuffer(file.data() + 548, file.size() - 548), SmallCaseBody());
  EXPECT_EQ(data.Header.FilesLength, 28) << "the header held by the caller is filled as well";
}

TEST(UninstallDataFile, RoundTripKeepsEveryField) {
  UninstallData data = SmallCase();
  data.Header.ProductName = "产品 名称";
  data.FileEntries.push_back({"D:\\软件\\数据", kUnsFolder, 0});
  data.RegistryEntries.push_back({"标签\\HKEY_LOCAL_MACHINE\\SOFTWARE\\产品", "安装位置"});
  data.LanguageText = "\"001=Hello world\",002=确定";
  ByteList file = EncodeUninstallFile(data);
  UninstallData back = DecodeUninstallFile(file.data(), file.size());
  // These match because EncodeUninstallFile also wrote the positions, lengths and counts into
  // data.Header; a copy taken before the call would lack them.
  EXPECT_EQ(back.Header, data.Header);
  EXPECT_EQ(back.FileEntries, data.FileEntries);
  EXPECT_EQ(back.RegistryEntries, data.RegistryEntries);
  EXPECT_TRUE(back.ExtraBlock.empty());
  EXPECT_EQ(back.LanguageText, data.LanguageText);
}

TEST(UninstallDataFile, AHeaderTextCutToItsFieldKeepsWholeCharacters) {
  UninstallData data = SmallCase();
  data.Header.ProductName = "ab";
  // After "ab" each character starts at an even offset, so the one at 254 would need bytes 254 and
  // 255, and the field ends after byte 254. It is dropped whole, leaving 2 + 126 * 2 = 254 bytes.
  for (int i = 0; i < 200; ++i) data.Header.ProductName += "名";  // the 255th byte is a lead byte
  ByteList file = EncodeUninstallFile(data);
  UninstallData back = DecodeUninstallFile(file.data(), file.size());
  EXPECT_EQ(back.Header.ProductName, data.Header.ProductName.substr(0, 254));
}

TEST(UninstallDataFile, NoRegistryEntriesAndNoLanguage) {
  UninstallData data = SmallCase();
  data.RegistryEntries.clear();
  data.LanguageText.clear();
  ByteList file = EncodeUninstallFile(data);
  EXPECT_EQ(IntAt(file, 524), 28) << "registry position = file entries' length";
  EXPECT_EQ(IntAt(file, 528), 0);
  EXPECT_EQ(IntAt(file, 532), 0);
  EXPECT_EQ(IntAt(file, 536), 28) << "extra block at the same position";
  EXPECT_EQ(IntAt(file, 540), 0);
  ByteList body = InflateBuffer(file.data() + 548, file.size() - 548);
  ASSERT_EQ(body.size(), 32u);
  EXPECT_EQ(IntAt(body, 28), 0) << "an empty language text is a zero count";
  UninstallData back = DecodeUninstallFile(file.data(), file.size());
  EXPECT_TRUE(back.RegistryEntries.empty());
  EXPECT_EQ(back.LanguageText, "");
}

TEST(UninstallDataFile, LongProductNameIsCutTo255Bytes) {
  UninstallData data;
  data.Header.ProductName = std::string(300, 'x');
  data.Header.ProductGuid = std::string(255, 'g');
  ByteList file = EncodeUninstallFile(data);
  // 255 is the most a length byte can say, and it fills the 256-byte field to the end. No zero
  // follows the text, so a reader must go by the length byte.
  EXPECT_EQ(file[0], 255);
  EXPECT_EQ(file[256], 255);
  UninstallData back = DecodeUninstallFile(file.data(), file.size());
  EXPECT_EQ(back.Header.ProductName, std::string(255, 'x'));
  EXPECT_EQ(back.Header.ProductGuid, std::string(255, 'g'));
  EXPECT_TRUE(back.FileEntries.empty());
}

// A file made from a header and a hand-made body, to damage one piece at a time.
ByteList FileOf(const std::vector<std::int32_t>& fields, const ByteList& body) {
  // Both name fields stay empty. The packed length is taken from the real stream, so the container
  // is sound and a refusal comes from the integers or the body.
  ByteList file(512, 0);
  for (std::int32_t f : fields) AppendInt(file, f);
  Bytes packed = DeflateBuffer(body.data(), body.size(), 9);
  AppendInt(file, static_cast<std::int32_t>(packed.size()));
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

TEST(UninstallDataFile, DamagedFilesAreRefused) {
  const ByteList body = SmallCaseBody();
  const std::vector<std::int32_t> good = {0, 28, 2, 28, 10, 1, 38, 0};
  ASSERT_NO_THROW(DecodeUninstallFile(FileOf(good, body).data(), FileOf(good, body).size()));

  struct Case {
    const char* what;
    std::vector<std::int32_t> fields;
    ByteList body;
  };
  ByteList negativeText = body;
  negativeText[0] = 0xFF; negativeText[1] = 0xFF; negativeText[2] = 0xFF; negativeText[3] = 0xFF;
  ByteList noLanguage(body.begin(), body.begin() + 38);
  ByteList trailingBytes = body;
  Append(trailingBytes, {0});
  // A count of 3 asks for an entry beyond the 28 bytes, and a count of 1 reads 11 of them and
  // leaves 17 over. Position plus length must also stay inside the 48-byte body, which 28 + 1000
  // and 38 + 100 do not.
  const Case cases[] = {
      {"one file entry too many", {0, 28, 3, 28, 10, 1, 38, 0}, body},
      {"one file entry too few", {0, 28, 1, 28, 10, 1, 38, 0}, body},
      {"negative count", {0, 28, -1, 28, 10, 1, 38, 0}, body},
      {"registry past the body", {0, 28, 2, 28, 1000, 1, 38, 0}, body},
      {"negative position", {0, 28, 2, -4, 10, 1, 38, 0}, body},
      {"extra block past the body", {0, 28, 2, 28, 10, 1, 38, 100}, body},
      {"negative text length", good, negativeText},
      {"language text missing", good, noLanguage},
      {"bytes after the language text", good, trailingBytes},
  };
  for (const Case& c : cases) {
    ByteList file = FileOf(c.fields, c.body);
    EXPECT_THROW(DecodeUninstallFile(file.data(), file.size()), FormatError) << c.what;
  }
}

TEST(UninstallDataFile, DamagedContainerIsRefused) {
  UninstallData data = SmallCase();
  const ByteList file = EncodeUninstallFile(data);
  struct Case {
    const char* what;
    ByteList bytes;
  };
  ByteList wrongLength = file;
  // So small a body packs to far fewer than 255 bytes, so adding one to the low byte does not wrap
  // round to 0.
  wrongLength[544] += 1;
  ByteList corrupt = file;
  corrupt[corrupt.size() - 1] ^= 0xFF;  // the Adler-32 trailer
  const Case cases[] = {
      {"empty", {}},
      {"header cut short", ByteList(file.begin(), file.begin() + 300)},
      {"no body length", ByteList(file.begin(), file.begin() + 544)},
      {"body cut short", ByteList(file.begin(), file.end() - 3)},
      {"length says more than the file holds", wrongLength},
      {"checksum damaged", corrupt},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(DecodeUninstallFile(c.bytes.data(), c.bytes.size()), FormatError) << c.what;
  }
}

}  // namespace
}  // namespace anz
