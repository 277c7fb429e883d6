// Uninstall.exe: what its parts share.
#pragma once

#include <string>

#include "base/ExitCodes.h"

namespace anz {

// Exit codes: the table Setup.exe uses (base/ExitCodes.h). A failure
// (kExitFailure) means no data file, a damaged one, or no memory: nothing
// removed; kExitIncomplete that some items could not be removed; a restart
// finishes the job with kExitRestartNeeded.
constexpr int kExitRestart = kExitRestartNeeded;

// Tells the user (unless silent) that the data file is damaged and ends the
// process with kExitFailure. The data file is read before anything is
// removed, so nothing has been.
[[noreturn]] void ReportDamagedData(const std::string& detail);

}  // namespace anz
