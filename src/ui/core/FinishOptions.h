// The end-action rows of the finish page, without windows: which rows are
// offered, their captions and targets, and the flag each check box drives.
#pragma once

#include <string>
#include <vector>

#include "engine/InstallParms.h"

namespace anz {

enum EndActionKind : int { kRunApplicationAction = 1, kSetHomePageAction = 2, kOpenReadmeAction = 3 };

struct FinishOption {
  int Kind = 0;               // the check box's tag
  std::string Caption;        // field 0 of the item text: the display name
  std::string ActionTarget;   // field 1: the program, address or document
};

// One row per end action whose flag is set, in the order run application,
// set start page, open readme. The item texts are comma lists.
std::vector<FinishOption> BuildFinishOptions(const TINSTALL_PROCESS_PARMS& parms);

// A check box of kind 1, 2 or 3 sets its action's flag to its checked state;
// any other kind changes nothing.
void SetEndActionFlag(TINSTALL_PROCESS_PARMS& parms, int kind, bool checked);

}  // namespace anz
