// Uninstall.exe: what its parts share.
#pragma once

#include <string>

namespace anz {

// Exit codes. A restart finishes the job: the code Windows' own installer
// service uses for "done, restart needed".
constexpr int kExitDone = 0;
constexpr int kExitCancelled = 1;   // the user said no, or refused elevation
constexpr int kExitFailure = 2;     // no data file, a damaged one, or no memory: nothing removed
constexpr int kExitIncomplete = 4;  // some items could not be removed
constexpr int kExitRestart = 3010;

// Tells the user (unless silent) that the data file is damaged and ends the
// process with kExitFailure. The data file is read before anything is
// removed, so nothing has been.
[[noreturn]] void ReportDamagedData(const std::string& detail);

}  // namespace anz
