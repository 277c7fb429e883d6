// The main routine of Setup.exe, apart from the Win32 entry point.
#pragma once

#include <string>

#include "base/ExitCodes.h"
#include "base/RunSwitches.h"

namespace anz {

class TInstallWizard;

// Decides the run mode and runs it; returns the process exit code (the
// table in base/ExitCodes.h). An error that ends loading or the
// installation run is logged and, unless the run is unattended, shown in
// one message box (caption: the product name once known); it gives exit
// code 2.
int RunSetup(RunSwitches switches);

// The elevation relaunch: Windows 6 or later, and a command line that asks
// for it (AsksForElevationRelaunch).
bool NeedsElevationRelaunch(bool versionRead, unsigned long majorVersion, const RunSwitches& switches);

// After a completed installation: start the application, open the readme
// (both only when someone watches), set the browser start page (each when
// its flag is still set), then the closing message and the web link (only
// when someone watches) and the restart (unless /NORESTART). Fills the
// restart part of `outcome`.
void RunEndActions(TInstallWizard& wizard, const RunSwitches& switches, RunOutcome& outcome);

// The text of the one message that reports an error ending the program.
std::string FailureMessage(const std::string& detail);

// Logs an error that ends the run and, when someone watches, shows it.
void ReportFailure(const std::string& text);

}  // namespace anz
