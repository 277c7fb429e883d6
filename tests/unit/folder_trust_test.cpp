// Whether an elevated run may keep its own files in a folder: only when
// nobody but administrators and SYSTEM can change it. Each case names the
// way a user's program could otherwise swap or change what the run reads,
// loads or starts again.
#include <gtest/gtest.h>

#include "base/FolderTrust.h"

namespace anz {
namespace {

constexpr const char* kAdmins = "S-1-5-32-544";
constexpr const char* kSystem = "S-1-5-18";
constexpr const char* kUsers = "S-1-5-32-545";
constexpr const char* kAuthenticated = "S-1-5-11";
constexpr const char* kEveryone = "S-1-1-0";
constexpr const char* kSomeUser = "S-1-5-21-1-2-3-1001";
constexpr const char* kCreatorOwner = "S-1-3-0";
constexpr std::uint32_t kFullControl = 0x001F01FF;
constexpr std::uint32_t kReadExecute = 0x001200A9;

FolderFacts AdminsOnly() {
  FolderFacts facts;
  facts.Owner = kAdmins;
  facts.Entries = {{true, kFullControl, kAdmins}, {true, kFullControl, kSystem}};
  return facts;
}

struct TrustCase {
  const char* fault;  // what trusting the folder would let a user do
  FolderFacts facts;
  bool trusted;
  const char* reasonHolds = "";  // a part of the reason given
};

FolderFacts With(FolderFacts facts, AccessEntry entry) {
  facts.Entries.push_back(entry);
  return facts;
}

TEST(FolderTrust, TableOfOwnersRightsAndLinks) {
  FolderFacts systemOwned = AdminsOnly();
  systemOwned.Owner = kSystem;
  FolderFacts userOwned = AdminsOnly();
  userOwned.Owner = kSomeUser;
  FolderFacts noList = AdminsOnly();
  noList.HasAccessList = false;
  noList.Entries.clear();
  FolderFacts emptyList = AdminsOnly();
  emptyList.Entries.clear();
  FolderFacts link = AdminsOnly();
  link.Reparse = true;
  FolderFacts file = AdminsOnly();
  file.Folder = false;
  const TrustCase cases[] = {
      {"(none: what the run makes for itself)", AdminsOnly(), true},
      {"(none: SYSTEM, a deployment tool's run, owns it)", systemOwned, true},
      {"(none: users may read and run what is there)", With(AdminsOnly(), {true, kReadExecute, kUsers}), true},
      {"(none: nobody may do anything)", emptyList, true},
      {"(none: a denying entry grants nothing)", With(AdminsOnly(), {false, kFullControl, kEveryone}), true},
      {"(none: the creator of a child is an administrator once only they can add)",
       With(AdminsOnly(), {true, kFullControl, kCreatorOwner}), true},
      {"the owner, a user, may give themselves any right", userOwned, false, "owner"},
      {"without an access list everyone may change it", noList, false, "access list"},
      {"a junction there points wherever its maker wants", link, false, "reparse"},
      {"a file stands under the folder's name", file, false, "not a folder"},
      {"users may add files (a planted DLL beside the run's)", With(AdminsOnly(), {true, 0x0002, kUsers}), false,
       kUsers},
      {"users may add folders", With(AdminsOnly(), {true, 0x0004, kAuthenticated}), false, kAuthenticated},
      {"a user may delete what is inside (and put another in its place)",
       With(AdminsOnly(), {true, 0x0040, kSomeUser}), false, kSomeUser},
      {"everyone may delete or rename the folder itself", With(AdminsOnly(), {true, 0x00010000, kEveryone}), false},
      {"users may change its rights", With(AdminsOnly(), {true, 0x00040000, kUsers}), false},
      {"users may take ownership", With(AdminsOnly(), {true, 0x00080000, kUsers}), false},
      {"users hold the generic write right", With(AdminsOnly(), {true, 0x40000000, kUsers}), false},
      {"users hold the generic all right", With(AdminsOnly(), {true, 0x10000000, kUsers}), false},
      {"users may change attributes (hide or unhide what is there)", With(AdminsOnly(), {true, 0x0100, kUsers}),
       false},
      {"users may write extended attributes", With(AdminsOnly(), {true, 0x0010, kUsers}), false},
      {"a later entry that allows is not hidden by an earlier one that denies",
       With(With(AdminsOnly(), {false, kFullControl, kUsers}), {true, 0x0002, kUsers}), false},
  };
  for (const TrustCase& c : cases) {
    const std::string why = FolderDistrust(c.facts);
    EXPECT_EQ(why.empty(), c.trusted) << c.fault << ": " << why;
    if (!c.trusted) EXPECT_NE(why.find(c.reasonHolds), std::string::npos) << c.fault << ": " << why;
  }
}

// Wine reports the one Unix account as the owner of every file and the
// rights from the Unix mode: that account counts as an administrator there,
// and nowhere else.
TEST(FolderTrust, ThePlatformsAdministratorCountsOnlyWhereNamed) {
  FolderFacts wine;
  wine.Owner = kSomeUser;
  wine.Entries = {{true, kFullControl, kSystem}, {true, kFullControl, kSomeUser}};
  EXPECT_TRUE(FolderDistrust(wine, kSomeUser).empty());
  EXPECT_FALSE(FolderDistrust(wine).empty()) << "a user's own folder was trusted";
  EXPECT_FALSE(FolderDistrust(wine, "S-1-5-21-1-2-3-1002").empty()) << "another account counted";
  // A folder of mode 0777: everyone may write, whoever the account is.
  EXPECT_FALSE(FolderDistrust(With(wine, {true, kFullControl, kEveryone}), kSomeUser).empty());
}

}  // namespace
}  // namespace anz
