// How to find an existing installation, read from the eight-item comma list
// of the install-folder page's automatic-location setting.
#pragma once

#include <string>
#include <string_view>

namespace anz {

struct TCOMPILE_INSSEARCH_PARMS {
  std::string RegKey;          // item 0: root key name, backslash, subkey; empty: no lookup
  std::string RegValue;        // item 1: empty names the key's default value
  bool PromptIfNotFound = false;  // item 2
  bool QuitIfNotFound = false;    // item 3
  std::string Prompt;          // item 4
  bool ScanDrives = false;     // item 5
  bool ScanSetupFolderFirst = false;  // item 7
  std::string MarkerFiles;     // item 6: a comma list of file names

  bool operator==(const TCOMPILE_INSSEARCH_PARMS&) const = default;
};

// A Boolean item: a number is true when it is not zero ("-1", "0", "2.5"),
// "True" and "False" are accepted in any letter case. Anything else, the
// empty item included, is false: a damaged flag must not start a search or
// end the program.
bool ReadBooleanItem(std::string_view item);

// Items missing from the end of the list are taken as empty.
TCOMPILE_INSSEARCH_PARMS ReadInstallSearchParms(std::string_view value);

}  // namespace anz
