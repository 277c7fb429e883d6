// The switches a deployment tool gives Setup.exe and Uninstall.exe, read
// from the command line as Windows hands it over. Pure: the programs ask
// the system for the line and act on the result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace anz {

struct RunSwitches {
  int ParameterCount = 0;        // every parameter after the program name
  bool Relaunched = false;       // "-1": this process is the elevation relaunch's child
  bool Silent = false;           // /S: no window at all
  bool Passive = false;          // /P: only the progress page
  bool NoRestart = false;        // /NORESTART: never restart, never ask
  bool Help = false;             // /?
  bool AllUsers = false;         // /ALLUSERS: install for the machine (where the package offers both)
  bool CurrentUser = false;      // /CURRENTUSER: install for the current user only
  bool HasInstallFolder = false;
  std::string InstallFolder;     // /D=FOLDER: the rest of the line, blanks and all
  bool HasLogFile = false;
  std::string LogFile;           // /LOG=FILE; empty for /LOG alone (a numbered log in the temporary folder)
  std::vector<std::string> Others;  // parameters that are none of the above

  // Nobody answers questions: no message box, no dialog.
  bool Unattended() const { return Silent || Passive; }
};

// Reads a whole command line, the program name first (quoted or not).
// Switches begin with "/" or "-" and their names are compared without
// regard to ASCII case. Parameters are separated by blanks; double quotes
// group blanks into one and are removed. "/D=" takes the rest of the line
// as it stands (trailing blanks cut, one pair of surrounding quotes
// removed), so a folder with blanks needs no quotes and comes last; a
// parameter quoted whole ("/D=C:\a b") gives its text, and what follows. The
// bytes are ASCII-compatible (GBK or UTF-8): no trail byte of a GBK
// character is a blank, a quote, "/" or "-".
RunSwitches ParseRunSwitches(std::string_view commandLine);

// The elevation relaunch is for a plain start: no "-1" and no parameter
// other than the switches above (those are passed on).
bool AsksForElevationRelaunch(const RunSwitches& switches);

// The recognised switches as a parameter text that ParseRunSwitches reads
// back to the same values: "/S", "/P", "/NORESTART", "/LOG=..." (quoted),
// "/D=..." last. Empty when none was given.
std::string PassedOnSwitches(const RunSwitches& switches);

// What the elevation relaunch starts its child with: "-1", then the
// passed-on switches.
std::string RelaunchParameters(const RunSwitches& switches);

// The text of /?: one line per switch, and the exit codes.
std::string SwitchHelpText();

}  // namespace anz
