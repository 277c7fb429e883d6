// What the folder and choice pages decide, without windows: the space
// needed and the disk-space check, the component rows and the selection they
// write, the ready page's summary, and the checks of folders a user types.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/Records.h"
#include "engine/InstallParms.h"
#include "lang/LanguagePack.h"
#include "text/GbkText.h"

namespace anz {

// The sizes of the components named in `Components` plus TotalSize.
std::int64_t SpaceNeeded(const std::vector<TCOMPILE_COMPONENT_DATA>& components,
                         const TINSTALL_PROCESS_PARMS& parms);

// 1 for A (or a) to 26 for Z; 0 for anything else.
int DriveNumber(char letter);

struct DiskSpaceCheck {
  std::string FreeText;  // FormatSize of the free bytes, -1 when unknown
  bool Warn = false;     // the space needed is at least the free space
};
inline constexpr const char* kLowDiskSpaceMessage = "磁盘空间不足，请更换安装路径后，再进行安装！";
// `freeBytes` answers for a drive number, -1 when the drive cannot be
// queried; a character that is no letter counts as -1 without asking.
DiskSpaceCheck CheckDiskSpace(char firstCharacter, std::int64_t spaceNeeded,
                              const std::function<std::int64_t(int drive)>& freeBytes,
                              std::string_view decimalSeparator = ".");

struct ComponentRow {
  std::string Caption;
  std::int64_t Size = 0;
  bool Checked = true;
};
// Row 0 is the main program ("主程序", TotalSize); then one row per component.
std::vector<ComponentRow> ComponentRows(const std::vector<TCOMPILE_COMPONENT_DATA>& components,
                                        std::int64_t totalSize);
struct ComponentSelection {
  std::string Components;  // the checked names as a comma list
  std::int64_t Size = 0;   // their sizes; the main program row left out
};
ComponentSelection SelectedComponents(const std::vector<ComponentRow>& rows);

// Each "%s" (or "%S") in turn becomes the next argument; one without an
// argument left becomes empty text. Nothing else is interpreted.
std::string FormatStrings(const std::string& text, const TextList& arguments);

// The lines of the ready page's summary, an empty line before each item.
TextList ReadySummary(const LanguagePack& pack, const std::string& productName,
                      const TINSTALL_PROCESS_PARMS& parms);

// Why a typed folder cannot be used, or empty when it can: a Start-menu
// folder name holds no character Windows forbids in a name (an empty name
// is allowed); an install folder is an absolute path on a drive letter
// holding no forbidden character.
std::string StartMenuFolderProblem(const std::string& name);
std::string InstallFolderProblem(const std::string& path);

}  // namespace anz
