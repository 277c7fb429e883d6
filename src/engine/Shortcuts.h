// Shell links (".lnk"), internet shortcuts (".url") and taskbar pinning for
// the configured shortcut items, in the start menu, on the desktop or in the
// quick-launch folder.
#pragma once

#include <cstdint>
#include <string>

#include "config/CompileInfo.h"
#include "config/Records.h"
#include "engine/InstallParms.h"
#include "engine/UnsLib.h"

namespace anz {

// The base folders a shortcut location can name, and the Windows major
// version that decides pinning.
struct ShortcutBases {
  std::string Programs;  // CSIDL_PROGRAMS
  std::string Desktop;   // CSIDL_DESKTOP
  std::string AppData;   // CSIDL_APPDATA
  std::uint32_t WindowsMajor = 0;

  // The running system's folders and version.
  static ShortcutBases OfSystem();
};

// Path of a shell special folder without a trailing backslash; empty when
// the shell has none.
std::string GetSpecialFolder(int csidl);

// The folder for an item's Location, or empty when its base name is not
// known or the user's choice for that base is clear.
std::string ShortcutFolderFor(const std::string& location, const TINSTALL_PROCESS_PARMS& parms,
                              const ShortcutBases& bases);

// Writes folder + "\" + linkFileName: target, working folder (the target's
// folder with its backslash), arguments, description, normal window, and
// the icon (index 0) when `icon` is not empty. Raises Error when the link
// cannot be made or saved, so that no shortcut is recorded that is not there.
void CreateShellLink(const std::string& folder, const std::string& linkFileName,
                     const std::string& target, const std::string& icon,
                     const std::string& description, const std::string& arguments);

// Writes "[InternetShortcut]", "URL=" address and, with an icon, "IconFile="
// and "IconIndex=0", each line ended by CR LF. Returns the file's path.
// Throws Error when the file cannot be written.
std::string CreateUrlShortcut(const std::string& name, const std::string& address,
                              const std::string& folder, const std::string& icon);

// Invokes every shell verb of the link whose name contains "锁定到任务栏".
void PinToTaskbar(const std::string& linkPath);

// Creates one shortcut item and records what it creates. False when the
// item has no folder (unknown base, or the base's choice is clear).
bool CreateShortcut(const TCOMPILE_SHOTCUT_DATA& item, const TINSTALL_PROCESS_PARMS& parms,
                    TCustomUnsLib& uns, const ShortcutBases& bases);

// The shortcut step of the run: every shortcut item in list order.
void CreateShortcuts(const TCompileInfo& config, const TINSTALL_PROCESS_PARMS& parms,
                     TCustomUnsLib& uns, const ShortcutBases& bases);
void CreateShortcuts(const TCompileInfo& config, const TINSTALL_PROCESS_PARMS& parms,
                     TCustomUnsLib& uns);

// A kind-0 link with no arguments, description or icon.
bool CreateUninstallShortcut(const std::string& location, const std::string& name,
                             const std::string& target, const TINSTALL_PROCESS_PARMS& parms,
                             TCustomUnsLib& uns, const ShortcutBases& bases);

}  // namespace anz
