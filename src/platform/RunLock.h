// The lock of a product's runs (base/RunLockName.h), held by the process
// that installs or removes, from the moment it knows the product until it
// ends. A process that only relaunches another and waits for it (elevation,
// the media copy, the uninstaller's copy) never takes it, so its child does
// not take its own parent for another run.
#pragma once

#include <string>

#include "base/RunLockName.h"

namespace anz {

// Takes the lock for the rest of the process. False when another run holds
// it (the lock exists, or exists and belongs to a user whose object this one
// may not open); the caller then ends with kExitAnotherRun. A lock that
// cannot be made for any other reason does not stop the run: it is logged.
//
// A machine-scope run locks in the administrators' private namespace, which
// is opened once and kept open for the life of the process. Where it cannot
// be had (Windows XP has no private namespaces; an unelevated process may
// not open it) the run locks the name every session shares instead, and
// says so in one log line.
bool TakeRunLock(const std::string& productGuid, const std::string& productName, RunLockScope scope);

}  // namespace anz
