#include "base/ExitCodes.h"

namespace anz {

int ExitCodeOf(const RunOutcome& outcome) {
  if (!outcome.Completed) return kExitCancelled;  // errors end elsewhere, with kExitFailure
  if (outcome.Cut) return kExitFailure;
  if (outcome.RestartStarted) return kExitRestartStarted;
  if (outcome.RestartPending) return kExitRestartNeeded;
  return kExitDone;
}

}  // namespace anz
