// The lock of a product's runs (base/RunLockName.h), held by the process
// that installs or removes, from the moment it knows the product until it
// ends. A process that only relaunches another and waits for it (elevation,
// the media copy, the uninstaller's copy) never takes it, so its child does
// not take its own parent for another run.
#pragma once

#include <string>

namespace anz {

// Takes the lock for the rest of the process. False when another run holds
// it (the lock exists, or exists and belongs to a user whose object this one
// may not open); the caller then ends with kExitAnotherRun. A lock that
// cannot be made for any other reason does not stop the run: it is logged.
bool TakeRunLock(const std::string& productGuid, const std::string& productName);

}  // namespace anz
