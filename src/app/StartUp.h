// The main routine of Setup.exe, apart from the Win32 entry point.
#pragma once

namespace anz {

// Decides the run mode and runs it; returns the process exit code.
int RunSetup(int parameterCount);

// The elevation relaunch: Windows 6 or later, and no command-line parameter.
bool NeedsElevationRelaunch(bool versionRead, unsigned long majorVersion, int parameterCount);

}  // namespace anz
