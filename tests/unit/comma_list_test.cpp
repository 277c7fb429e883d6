// The comma-list text format.
#include <gtest/gtest.h>

#include "config/CommaList.h"
#include "unit/ConfigSamples.h"

namespace anz {
namespace {

using test::kTrailBackQuote;
using test::kTrailBackslash;
using test::kTrailUpperA;

TEST(CommaList, Reading) {
  struct Case { std::string text; TextList items; };
  const Case cases[] = {
      {"", {}},
      {"   \t\r\n", {}},
      {"a", {"a"}},
      {"a,b,c", {"a", "b", "c"}},
      {"  a , b ,c  ", {"a", "b", "c"}},
      {"a b", {"a", "b"}},                        // an unquoted item ends at a blank
      {"a,", {"a", ""}},                          // a trailing comma adds one empty item
      {"a, ", {"a"}},                             // ... only when it is the last character
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {",", {"", ""}},
      {"\"\"", {""}},
      {"\"a b\",\"c,d\"", {"a b", "c,d"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"\"\"\"\"", {"\""}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"\"unclosed, text", {"unclosed, text"}},
      {"a\tb", {"a", "b"}},
      {std::string("a,b\0,c", 6), {"a", "b"}},     // the text ends at a NUL
      // GBK characters whose trail bytes look like a backslash, a letter, a back quote
      {kTrailBackslash + "," + kTrailUpperA + kTrailBackQuote,
       {kTrailBackslash, kTrailUpperA + kTrailBackQuote}},
      {"\"" + kTrailBackslash + " \"\"" + kTrailUpperA + "\"", {kTrailBackslash + " \"" + kTrailUpperA}},
      {"中文简体,English", {"中文简体", "English"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadCommaList(c.text), c.items) << "[" << c.text << "]";
}

TEST(CommaList, Writing) {
  struct Case { TextList items; std::string text; };
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{"a", "b"}, "a,b"},
      {{"a", ""}, "a,"},
      {{"a b", "c,d", "e\"f", "g\th"}, "\"a b\",\"c,d\",\"e\"\"f\",\"g\th\""},
      {{kTrailBackslash, kTrailUpperA + kTrailBackQuote}, kTrailBackslash + "," + kTrailUpperA + kTrailBackQuote},
  };
  for (const Case& c : cases) EXPECT_EQ(WriteCommaList(c.items), c.text) << c.text;
}

TEST(CommaList, WrittenListsReadBack) {
  const TextList lists[] = {
      {""},
      {"", ""},
      {"", "a", ""},
      {"C:\\Program Files\\App\\app.exe", "\"quoted\"", ",", " lead", "trail "},
      {kTrailBackslash + " " + kTrailUpperA, "\"" + kTrailBackQuote + "\"", "中文 简体"},
  };
  for (const TextList& items : lists) EXPECT_EQ(ReadCommaList(WriteCommaList(items)), items);
}

}  // namespace
}  // namespace anz
