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
  const char* expected;  // the name within its namespace
};

// The name is the product's whichever scope the run has; the scope only
// chooses the namespace (below).
TEST(RunLockName, TableOfProducts) {
  const LockNameCase cases[] = {
      {"a GUID in upper case is the name as it stands", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "演示",
       "Anzhuang.Run.0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"},
      {"a GUID in lower case gives the same lock (setup and data file may differ in case)",
       "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "演示", "Anzhuang.Run.0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"},
      {"braces are kept, the product name is not used when a GUID is there", "{ab}", "other",
       "Anzhuang.Run.{AB}"},
      {"a backslash would be a namespace separator", "a\\b", "", "Anzhuang.Run.A_B"},
      {"without a GUID the product name stands in, its letters as they are", "", "My 软件",
       "Anzhuang.Run.My 软件"},
      {"a GBK trail byte 0x5C is not taken for a backslash", "", "乗x\\y", "Anzhuang.Run.乗x_y"},
      {"the last lead byte 0xFE: its trail byte 0x5C is not taken for a backslash", "", "\xFE\\x",
       "Anzhuang.Run.\xFE\\x"},
      {"the last lead byte 0xFE: its lower-case trail byte is not folded", "a\xFEz", "",
       "Anzhuang.Run.A\xFEz"},
  };
  for (const LockNameCase& c : cases) {
    EXPECT_EQ(c.expected, RunLockName(c.guid, c.product, RunLockScope::Machine).Name) << c.fault << " (machine)";
    EXPECT_EQ(c.expected, RunLockName(c.guid, c.product, RunLockScope::User).Name) << c.fault << " (user)";
  }
}

struct LockScopeCase {
  const char* fault;  // what the case would catch
  RunLockScope scope;
  LockNamespace expectedNamespace;
  const char* expectedObject;
};

// The GUID is public: a machine-scope lock in a namespace any user can
// create names in lets any user stop every install and uninstall of the
// product. The setup and the uninstaller of one product come here with the
// same scope (the uninstall data file records it) and so meet.
TEST(RunLockName, TableOfScopes) {
  const char* guid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  const LockScopeCase cases[] = {
      {"a machine-scope run locks in a name any user could create first", RunLockScope::Machine,
       LockNamespace::Administrators, "Anzhuang\\Anzhuang.Run.0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"},
      {"a user-scope run locks in Global\\, where another user's run or squatter stops it", RunLockScope::User,
       LockNamespace::Session, "Local\\Anzhuang.Run.0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"},
  };
  for (const LockScopeCase& c : cases) {
    const LockName lock = RunLockName(guid, "演示", c.scope);
    EXPECT_EQ(c.expectedNamespace, lock.Namespace) << c.fault;
    EXPECT_EQ(c.expectedObject, LockObjectName(lock)) << c.fault;
  }
}

// Where the private namespace cannot be had, a machine-scope run locks the
// name every session shares, as before the namespace was used.
TEST(RunLockName, FallbackIsTheNameOfEverySession) {
  LockName lock = RunLockName("{ab}", "", RunLockScope::Machine);
  lock.Namespace = LockNamespace::AllSessions;
  EXPECT_EQ("Global\\Anzhuang.Run.{AB}", LockObjectName(lock));
}

TEST(RunLockName, DifferentProductsDifferentLocks) {
  for (const RunLockScope scope : {RunLockScope::Machine, RunLockScope::User}) {
    EXPECT_NE(RunLockName("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "A", scope).Name,
              RunLockName("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1", "A", scope).Name);
    EXPECT_NE(RunLockName("", "产品甲", scope).Name, RunLockName("", "产品乙", scope).Name);
  }
}

TEST(AnotherRunMessage, NamesTheProduct) {
  const std::string text = AnotherRunMessage("安装演示");
  EXPECT_NE(std::string::npos, text.find("“安装演示”")) << text;
}

}  // namespace
}  // namespace anz
