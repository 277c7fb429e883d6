// The pure decisions of file installation: target paths, the end-action
// rewrite, the Windows version filter and the MS-DOS time stamp.
#include <gtest/gtest.h>

#include "base/Errors.h"
#include "engine/FileTargets.h"

namespace anz {
namespace {

TEST(TargetPathOf, TakesTheFileNameAfterTheLastBackslashOrColon) {
  struct Case {
    const char* Folder;
    const char* Builder;
    const char* Expected;
  } cases[] = {
      {"C:\\App", "D:\\src\\bin\\app.exe", "C:\\App\\app.exe"},
      {"C:\\App", "D:app.exe", "C:\\App\\app.exe"},
      {"C:\\App", "app.exe", "C:\\App\\app.exe"},
      // A folder item has no builder-side path: the folder and one backslash.
      {"C:\\App\\数据", "", "C:\\App\\数据\\"},
      // 0x95 0x5C is one GBK character whose trail byte is a backslash.
      {"C:\\App", "D:\\src\\\x95\x5C.txt", "C:\\App\\\x95\x5C.txt"},
      // The same one routine cuts at "/" too, as the support files' names are cut.
      {"C:\\App", "D:/src/bin/app.exe", "C:\\App\\app.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(TargetPathOf(c.Folder, c.Builder), c.Expected) << c.Builder;
}

// A name that is empty, "." or ".." joined to the install folder would write
// outside it (or onto the folder itself): the package is damaged.
TEST(TargetPathOf, ANameThatWouldLeaveTheFolderIsADamagedPackage) {
  for (const char* builder : {"D:\\src\\..", "..", "D:\\src\\", "D:/src/..", "D:.", "C:"})
    EXPECT_THROW(TargetPathOf("C:\\App", builder), FormatError) << builder;
}

TEST(ReplaceListItem, RewritesTheSecondItemWhenItNamesTheOldPath) {
  const std::string old = "D:\\src\\app.exe";
  const std::string target = "C:\\Program Files\\产品\\app.exe";
  struct Case {
    const char* Value;
    std::string Expected;
  } cases[] = {
      {"", ""},
      {"启动", "启动"},
      {"启动,D:\\src\\app.exe", "启动,\"" + target + "\""},
      {"启动,d:\\SRC\\APP.EXE", "启动,\"" + target + "\""},
      {"\"运行 程序\",D:\\src\\app.exe,x", "\"运行 程序\",\"" + target + "\",x"},
      // Another second item stays; the list is written again by the writing rule.
      {"启动,D:\\src\\other.exe", "启动,D:\\src\\other.exe"},
      {"\"a b\" , \"c\"", "\"a b\",c"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceListItem(old, target, c.Value), c.Expected) << c.Value;
}

TEST(OsFilter, TakesEveryVersionWhenEmptyAndOtherwiseNeedsTheVersionText) {
  EXPECT_EQ(OsVersionText(5, 1), "5.1");
  EXPECT_EQ(OsVersionText(10, 0), "10.0");
  EXPECT_TRUE(OsFilterAllows("", "6.1"));
  EXPECT_FALSE(OsFilterAllows("5.1", "6.1"));
  EXPECT_TRUE(OsFilterAllows("5.1,6.0,6.1", "6.1"));
  EXPECT_TRUE(OsFilterAllows("Win 6.1 x", "6.1"));
  EXPECT_FALSE(OsFilterAllows("6.0", "6.1"));
}

constexpr double k2020March15 = 43905;  // days since 30 December 1899

std::uint16_t DosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
std::uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(ToDosDateTime, DropsMillisecondsAndRoundsSecondsDownToEven) {
  struct Case {
    double Seconds;  // into the day
    std::uint16_t Time;
  } cases[] = {
      {12 * 3600 + 1, DosTime(12, 0, 0)},
      {12 * 3600 + 2, DosTime(12, 0, 2)},
      {12 * 3600 + 3.999, DosTime(12, 0, 2)},
      {23 * 3600 + 59 * 60 + 59, DosTime(23, 59, 58)},
      {0, DosTime(0, 0, 0)},
  };
  for (const Case& c : cases) {
    auto dos = ToDosDateTime(k2020March15 + c.Seconds / 86400.0);
    ASSERT_TRUE(dos.has_value()) << c.Seconds;
    EXPECT_EQ(dos->Date, DosDate(2020, 3, 15)) << c.Seconds;
    EXPECT_EQ(dos->Time, c.Time) << c.Seconds;
  }
}

TEST(ToDosDateTime, CoversTheYears1980To2107Only) {
  constexpr double k1980January1 = 29221, k2107December31 = 75971;
  ASSERT_TRUE(ToDosDateTime(k1980January1).has_value());
  EXPECT_EQ(ToDosDateTime(k1980January1)->Date, DosDate(1980, 1, 1));
  ASSERT_TRUE(ToDosDateTime(k2107December31 + 0.5).has_value());
  EXPECT_EQ(ToDosDateTime(k2107December31 + 0.5)->Date, DosDate(2107, 12, 31));
  EXPECT_FALSE(ToDosDateTime(k1980January1 - 0.5).has_value());
  EXPECT_FALSE(ToDosDateTime(k2107December31 + 1).has_value());
  EXPECT_FALSE(ToDosDateTime(0).has_value());
  EXPECT_FALSE(ToDosDateTime(1e300).has_value());
}

TEST(ToDosDateTime, AMomentThatRoundsToMidnightBelongsToTheNextDay) {
  // 86399.9999 seconds rounds to a whole day in milliseconds.
  auto dos = ToDosDateTime(k2020March15 + 86399.9999 / 86400.0);
  ASSERT_TRUE(dos.has_value());
  EXPECT_EQ(dos->Date, DosDate(2020, 3, 16));
  EXPECT_EQ(dos->Time, DosTime(0, 0, 0));
}

}  // namespace
}  // namespace anz
