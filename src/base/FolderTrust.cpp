#include "base/FolderTrust.h"

namespace anz {
namespace {

// Administrators, SYSTEM, and the creator of what is made inside (who can
// only be one of them once they alone may add to the folder).
bool IsAdministrative(std::string_view sid, std::string_view platformAdministrator) {
  return sid == "S-1-5-32-544" || sid == "S-1-5-18" || sid == "S-1-3-0" ||
         (!platformAdministrator.empty() && sid == platformAdministrator);
}

}  // namespace

std::string FolderDistrust(const FolderFacts& facts, std::string_view platformAdministrator) {
  if (!facts.Folder) return "it is not a folder";
  if (facts.Reparse) return "it is a link or another reparse point";
  if (!IsAdministrative(facts.Owner, platformAdministrator)) return "its owner is " + facts.Owner;
  if (!facts.HasAccessList) return "it has no access list: everyone may change it";
  for (const AccessEntry& entry : facts.Entries) {
    if (entry.Allows && (entry.Mask & kChangingRights) && !IsAdministrative(entry.Sid, platformAdministrator))
      return entry.Sid + " may change it";
  }
  return std::string();
}

}  // namespace anz
