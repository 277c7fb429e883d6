#include <gtest/gtest.h>

#include "text/Encoding.h"
#include "text/GbkText.h"
#include "base/Inflate.h"
#include "text/SystemNames.h"

namespace anz {
namespace {

// GBK characters whose trail byte is an ASCII letter or a backslash;
// "\xB0\x41" and "\xB0\x61" differ only in the letter case of the trail byte.
const std::string kTrailBackslash = "\x81\x5C";  // a GBK character ending in 0x5C
const std::string kTrailUpperA = "\xB0\x41";
const std::string kTrailLowerA = "\xB0\x61";

TEST(FormatSize, Table) {
  struct Case { std::int64_t bytes; const char* text; };
  const Case cases[] = {
      {0, "0.00Byte"},          {1024, "1024.00Byte"},  {1025, "1.00KB"},
      {1536, "1.50KB"},         {1048576, "1024.00KB"}, {5000000, "4.77MB"},
      {1073741824, "1024.00MB"}, {3221225472LL, "3.00GB"}, {-5, "-5.00Byte"},
      {-2048, "-2048.00Byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
  // The user's separator, whatever its length.
  EXPECT_EQ(FormatSize(1536, ","), "1,50KB");
  EXPECT_EQ(FormatSize(5000000, "\xA1\xA4"), "4\xA1\xA4" "77MB");
}

TEST(SplitText, DropsEmptyPiecesAndFoldsAsciiOnly) {
  TextList list{"stale"};
  SplitText("a\\\\b\\", "\\", list);
  EXPECT_EQ(list, (TextList{"a", "b"}));
  SplitText("", "\\", list);
  EXPECT_TRUE(list.empty());
  SplitText("\\x\\", "\\", list);
  EXPECT_EQ(list, (TextList{"x"}));
  SplitText("oneSEPtwosepthree", "Sep", list);
  EXPECT_EQ(list, (TextList{"one", "two", "three"}));
  // The trail byte 0x5C of a GBK character is not a separator.
  SplitText("C:\\" + kTrailBackslash + "x\\y", "\\", list);
  EXPECT_EQ(list, (TextList{"C:", kTrailBackslash + "x", "y"}));
}

TEST(FindText, GbkTrailBytesAreNeitherFoldedNorMatched) {
  EXPECT_EQ(FindText(kTrailUpperA, "A"), std::string::npos);
  EXPECT_EQ(FindText(kTrailUpperA, "a"), std::string::npos);
  EXPECT_EQ(FindText("x" + kTrailUpperA, kTrailLowerA), std::string::npos);
  EXPECT_EQ(FindText("x" + kTrailUpperA + "A", "a"), 3u);
  EXPECT_FALSE(SameText(kTrailUpperA, kTrailLowerA));
  EXPECT_TRUE(SameText("Compile" + kTrailUpperA, "cOMPILE" + kTrailUpperA));
  EXPECT_EQ(FoldAscii("AB" + kTrailUpperA + "C"), "ab" + kTrailUpperA + "c");
}

// A cut inside a two-byte character leaves a lead byte that swallows the
// next byte when the text is read back (the uninstall header's name, a
// language file's long value): every cut ends on a character boundary.
TEST(CutToBytes, NeverSplitsATwoByteCharacter) {
  const std::string chinese = "产品名称";  // four two-byte characters
  const std::string mixed = "a产b品";      // 1 + 2 + 1 + 2 bytes
  struct Case {
    const std::string* text;
    std::size_t max;
    std::size_t kept;
  };
  const Case cases[] = {
      {&chinese, 0, 0}, {&chinese, 1, 0}, {&chinese, 2, 2}, {&chinese, 3, 2}, {&chinese, 5, 4},
      {&chinese, 7, 6}, {&chinese, 8, 8}, {&chinese, 100, 8},
      {&mixed, 1, 1},   {&mixed, 2, 1},   {&mixed, 3, 3},   {&mixed, 4, 4},   {&mixed, 5, 4},
      {&mixed, 6, 6},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CutToBytes(*c.text, c.max), c.text->substr(0, c.kept)) << GbkToUtf8(*c.text) << " at " << c.max;
}

TEST(JoinPath, Table) {
  EXPECT_EQ(JoinPath("C:\\A\\", "\\B"), "C:\\A\\B");
  EXPECT_EQ(JoinPath("C:\\A", "B"), "C:\\A\\B");
  EXPECT_EQ(JoinPath("C:\\A\\", ""), "C:\\A");
  EXPECT_EQ(JoinPath("C:\\A\\\\", "B"), "C:\\A\\\\B");
  // A folder ending in a GBK character with trail byte 0x5C keeps it whole.
  EXPECT_EQ(JoinPath("C:\\" + kTrailBackslash, "B"), "C:\\" + kTrailBackslash + "\\B");
  EXPECT_EQ(JoinWithBackslash({}), "");
  EXPECT_EQ(JoinWithBackslash({"C:", "a", "b"}), "C:\\a\\b");
}

TEST(CutThroughAndReplace, Table) {
  EXPECT_EQ(CutThrough("操作系统\\Program Files\\x", "program files\\"), "x");
  EXPECT_EQ(CutThrough("abc", "zz"), "abc");
  EXPECT_EQ(CutThrough(kTrailUpperA + "rest", "A"), kTrailUpperA + "rest");
  EXPECT_EQ(ReplacePlaceholder("卸载 %产品名称%", "%产品名称%", "演示"), "卸载 演示");
  // A replacement holding the placeholder is inserted once and not expanded again.
  EXPECT_EQ(ReplacePlaceholder("%P%-%p%", "%p%", "<%P%>"), "<%P%>-<%P%>");
  EXPECT_EQ(ReplacePlaceholder("none", "%p%", "x"), "none");
  EXPECT_EQ(ReplacePlaceholder(kTrailUpperA, "A", "x"), kTrailUpperA);
}

TEST(FileNames, FolderAndName) {
  EXPECT_EQ(FileNameOf("C:\\a\\pics\\x.jpg"), "x.jpg");
  EXPECT_EQ(FolderOf("C:\\a\\pics\\x.jpg"), "C:\\a\\pics");
  EXPECT_EQ(FileNameOf(kTrailBackslash + ".txt"), kTrailBackslash + ".txt");
  EXPECT_EQ(FolderOf("name"), "");
}

TEST(NewGuidName, FormatAndFreshness) {
  std::string a = NewGuidName(), b = NewGuidName();
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(a[i], '-');
    else
      EXPECT_TRUE((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'A' && a[i] <= 'F')) << a;
  }
  // A random GUID: version 4, the standard variant.
  EXPECT_EQ(a[14], '4') << a;
  EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos) << a;
  EXPECT_FALSE(TempFolderPath().empty());
}

TEST(InflateBuffer, RoundTripAndErrors) {
  std::string text(100000, 'x');
  for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>(i);
  Bytes packed = DeflateBuffer(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  Bytes back = InflateBuffer(packed.data(), packed.size());
  EXPECT_EQ(std::string(back.begin(), back.end()), text);

  Bytes truncated(packed.begin(), packed.begin() + packed.size() / 2);
  EXPECT_THROW(InflateBuffer(truncated.data(), truncated.size()), InflateError);
  Bytes damaged = packed;
  damaged[packed.size() / 3] ^= 0xFF;
  damaged[packed.size() / 3 + 1] ^= 0x5A;
  EXPECT_THROW(InflateBuffer(damaged.data(), damaged.size()), InflateError);
  EXPECT_THROW(InflateBuffer(packed.data(), packed.size(), 1000), InflateError);
  // The limit holds to the byte: exactly the limit inflates, one more byte does not.
  EXPECT_EQ(InflateBuffer(packed.data(), packed.size(), text.size()).size(), text.size());
  EXPECT_THROW(InflateBuffer(packed.data(), packed.size(), text.size() - 1), InflateError);
  EXPECT_THROW(InflateBuffer(nullptr, 0), InflateError);
}

// The streaming form gives the same bytes, in pieces of at most 256 KiB, and
// refuses what InflateBuffer refuses.
TEST(InflateToSink, PiecesInOrderAndTheSameErrors) {
  std::string text(700000, 'x');
  for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>(i * 31);
  const Bytes packed = DeflateBuffer(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::string joined;
  std::size_t pieces = 0;
  auto collect = [&](const std::uint8_t* data, std::size_t size) {
    EXPECT_LE(size, std::size_t(1) << 18);
    joined.append(reinterpret_cast<const char*>(data), size);
    ++pieces;
  };
  EXPECT_EQ(InflateToSink(packed.data(), packed.size(), text.size(), collect), text.size());
  EXPECT_EQ(joined, text);
  EXPECT_GE(pieces, 3u);

  Bytes truncated(packed.begin(), packed.begin() + packed.size() / 2);
  Bytes damaged = packed;
  damaged[packed.size() / 3] ^= 0xFF;
  damaged[packed.size() / 3 + 1] ^= 0x5A;
  struct Case {
    const char* What;
    Bytes Input;
    std::size_t Limit;
    const char* Message;
  } cases[] = {
      {"truncated", truncated, text.size(), "truncated"},
      {"damaged", damaged, text.size(), "damaged"},
      {"one byte over the limit", packed, text.size() - 1, "past its limit"},
      {"empty", Bytes(), text.size(), "truncated"},
  };
  for (const Case& c : cases) {
    joined.clear();
    try {
      InflateToSink(c.Input.data(), c.Input.size(), c.Limit, collect);
      ADD_FAILURE() << c.What << ": no error";
    } catch (const InflateError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.What << ": " << e.what();
    }
    EXPECT_LE(joined.size(), c.Limit) << c.What;  // nothing past the limit reaches the sink
  }
}

TEST(Encoding, GbkAndUtf8) {
  // Narrow literals are compiled to GBK; u8 literals stay UTF-8.
  const std::string utf8 = reinterpret_cast<const char*>(u8"安装");
  EXPECT_EQ(std::string("安装"), "\xB0\xB2\xD7\xB0");
  EXPECT_EQ(Utf8ToGbk(utf8).value(), "安装");
  EXPECT_EQ(GbkToUtf8("安装"), utf8);
  EXPECT_FALSE(Utf8ToGbk("\xF0\x9F\x98\x80").has_value());  // an emoji has no GBK form
}

}  // namespace
}  // namespace anz
