// The exit codes of Setup.exe and Uninstall.exe: what a deployment tool or
// a script reads to learn what happened. A process that relaunches itself
// and waits (the elevation relaunch, the media copy, the uninstaller's copy)
// ends with the code of the process it waited for.
#pragma once

namespace anz {

constexpr int kExitDone = 0;
constexpr int kExitCancelled = 1;         // the user cancelled, or refused elevation
constexpr int kExitFailure = 2;           // an error: damaged package, failed write, bad switch, ...
constexpr int kExitIncomplete = 4;        // Uninstall.exe: some items could not be removed
constexpr int kExitAnotherRun = 1618;    // another run of the same product is under way: nothing done
constexpr int kExitRestartStarted = 1641; // done, and the restart has begun
constexpr int kExitRestartNeeded = 3010;  // done; a restart finishes it (a file replaced at the next start)

// How a run that did not end on an error went.
struct RunOutcome {
  bool Completed = false;       // the installation run reached its end
  bool Cut = false;             // ...but a volume stayed missing and the run stopped copying
  bool RestartPending = false;  // a file waits for the next start, or a configured restart was not made
  bool RestartStarted = false;  // the configured restart was started
};

int ExitCodeOf(const RunOutcome& outcome);

}  // namespace anz
