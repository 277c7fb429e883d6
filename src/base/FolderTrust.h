// Whether a folder that an elevated run keeps its own files in can be
// changed by anyone but administrators and SYSTEM: the rights as the
// folder's security descriptor states them, judged without Win32, so that
// the decision is the same on every system and can be tested anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace anz {

// One entry of the folder's access list, its SID in the string form.
struct AccessEntry {
  bool Allows = true;       // an allowing entry (a denying one grants nothing)
  std::uint32_t Mask = 0;   // the rights it names
  std::string Sid;
};

struct FolderFacts {
  std::string Owner;        // the owner's SID in the string form
  bool HasAccessList = true;  // false: no DACL at all, which lets everyone do anything
  std::vector<AccessEntry> Entries;
  bool Reparse = false;     // a junction, a symbolic link or another reparse point
  bool Folder = true;       // false: a file stands under the folder's name
};

// The rights that change a folder or what it holds: writing, adding,
// deleting, renaming, changing attributes, rights or owner.
inline constexpr std::uint32_t kChangingRights =
    0x0002 /* add file */ | 0x0004 /* add subfolder */ | 0x0010 /* write EA */ | 0x0040 /* delete child */ |
    0x0100 /* write attributes */ | 0x00010000 /* delete */ | 0x00040000 /* write DAC */ |
    0x00080000 /* write owner */ | 0x10000000 /* generic all */ | 0x40000000 /* generic write */;

// Empty when only administrators and SYSTEM (and `platformAdministrator`,
// when not empty: the one account a system without owners reports for
// every file) own the folder and may change it; otherwise the reason, for
// the log. Entries that only pass on to what is made inside count too: a
// file an administrator makes there would take them.
std::string FolderDistrust(const FolderFacts& facts, std::string_view platformAdministrator = {});

}  // namespace anz
