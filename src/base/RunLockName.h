// Two runs of one product (a double click twice, a deployment tool trying
// again) must not write the same files and keys at once: the setup and the
// uninstaller of a product each hold one named lock for the whole run.
// Pure: the name and the text; src/platform/RunLock.h takes the lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace anz {

// For whom the run installs or removes: the product on the machine, or the
// product of the current user only.
enum class RunLockScope : std::uint8_t { Machine, User };

// Where a lock's name is looked up. The GUID is public, so a name that any
// user may create could be taken first by anyone, and every later run of
// the product would then find it "held".
enum class LockNamespace : std::uint8_t {
  // A private namespace whose boundary requires BUILTIN\Administrators:
  // only an elevated process can create or open it (machine scope).
  Administrators,
  // "Local\": the user's own session (user scope); another user cannot
  // create a name there.
  Session,
  // "Global\": one name for every session, which anyone can create first.
  // Machine scope falls back to it where the private namespace cannot be
  // had (Windows XP).
  AllSessions,
};

// The alias of the administrators' private namespace, and the name of its
// boundary descriptor.
inline constexpr char kRunLockNamespaceAlias[] = "Anzhuang";

struct LockName {
  LockNamespace Namespace = LockNamespace::AllSessions;
  std::string Name;  // within Namespace, without its prefix
};

// Name: "Anzhuang.Run.<GUID>", the GUID's ASCII letters in upper case (so
// that the setup and the uninstall data file agree whatever case each
// wrote). Without a GUID the product name stands in. A backslash, which the
// namespace would take for a separator, becomes "_". The name is the same
// for both scopes; the scope chooses the namespace.
LockName RunLockName(std::string_view productGuid, std::string_view productName, RunLockScope scope);

// The object name to create: "<alias>\name" in the private namespace,
// "Local\name", "Global\name".
std::string LockObjectName(const LockName& lock);

// What the second run tells the user (GBK), naming the product.
std::string AnotherRunMessage(std::string_view productName);

}  // namespace anz
