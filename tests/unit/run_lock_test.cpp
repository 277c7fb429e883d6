// The name of the lock that keeps two runs of one product apart: the setup
// and the uninstaller compute it each from their own copy of the GUID, so a
// difference in the rule would let them run at once.
#include <gtest/gtest.h>

#include <string>

#include "base/RunLockName.h"

namespace anz {
namespace {

struct LockNameCase {
  const char* fault;  // what the case would catch
  const char* guid;
  const char* product;
  const char* expected;
};

TEST(RunLockName, TableOfProducts) {
  const LockNameCase cases[] = {
      {"a GUID in upper case is the name as it stands", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "演示",
       "Global\\Anzhuang.Run.0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"},
      {"a GUID in lower case gives the same lock (setup and data file may differ in case)",
       "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "演示", "Global\\Anzhuang.Run.0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"},
      {"braces are kept, the product name is not used when a GUID is there", "{ab}", "other",
       "Global\\Anzhuang.Run.{AB}"},
      {"a backslash would be a namespace separator", "a\\b", "", "Global\\Anzhuang.Run.A_B"},
      {"without a GUID the product name stands in, its letters as they are", "", "My 软件",
       "Global\\Anzhuang.Run.My 软件"},
      {"a GBK trail byte 0x5C is not taken for a backslash", "", "乗x\\y", "Global\\Anzhuang.Run.乗x_y"},
  };
  for (const LockNameCase& c : cases) EXPECT_EQ(c.expected, RunLockName(c.guid, c.product)) << c.fault;
}

TEST(RunLockName, DifferentProductsDifferentLocks) {
  EXPECT_NE(RunLockName("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "A"),
            RunLockName("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1", "A"));
  EXPECT_NE(RunLockName("", "产品甲"), RunLockName("", "产品乙"));
}

TEST(AnotherRunMessage, NamesTheProduct) {
  const std::string text = AnotherRunMessage("安装演示");
  EXPECT_NE(std::string::npos, text.find("“安装演示”")) << text;
}

}  // namespace
}  // namespace anz
