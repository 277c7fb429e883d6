/*
 * Holds one process-wide flag, machine-wide until set, from which both the root key and its
 * printable name are derived.
 */
#include "platform/ProductRoot.h"

namespace anz {
namespace {

bool gPerUser = false;

}  // namespace

void SetPerUserInstall(bool perUser) { gPerUser = perUser; }
bool PerUserInstall() { return gPerUser; }
HKEY ProductRoot() { return gPerUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }
const char* ProductRootName() { return gPerUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE"; }

}  // namespace anz
