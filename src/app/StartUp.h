// The main routine of Setup.exe, apart from the Win32 entry point.
#pragma once

#include <string>

namespace anz {

class TInstallWizard;

// Decides the run mode and runs it; returns the process exit code. An error
// that ends loading or the installation run is shown in one message box
// (caption: the product name once known) and gives exit code 2.
int RunSetup(int parameterCount);

// The elevation relaunch: Windows 6 or later, and no command-line parameter.
bool NeedsElevationRelaunch(bool versionRead, unsigned long majorVersion, int parameterCount);

// After a completed installation: start the application, open the readme,
// set the browser start page (each when its flag is still set), then the
// closing message, the web link and the restart.
void RunEndActions(TInstallWizard& wizard);

// The text of the one message that reports an error ending the program.
std::string FailureMessage(const std::string& detail);

}  // namespace anz
