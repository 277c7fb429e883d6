// The steps from a full Windows path's root down to what it names, so that
// an elevated run can open each folder inside the one above it instead of
// handing the whole string to the system, which would follow any link on
// the way. Pure: every form a path can take is decided here, the same on
// every host, and tested by the table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace anz {

struct PathSteps {
  // Where the walk starts, with its trailing backslash: a drive's root
  // ("C:\", "\\?\C:\", "\\.\C:\"), a share's root ("\\server\share\",
  // "\\?\UNC\server\share\") or a volume's ("\\?\Volume{...}\"). Links
  // above it belong to whoever made the drive or the share.
  std::wstring Root;
  // The names below the root in order; the last is what the path names.
  // Empty names (a doubled or trailing backslash) are left out.
  std::vector<std::wstring> Names;
};

// False for a path that starts at no drive's or share's root (relative,
// "C:name", "\name", a device such as "\\.\pipe\name" or "\\.\NUL") and for
// "." or "..": the system resolves those before it opens anything, the walk
// does not, so they only come through a "\\?\" path. Without "\\?\", "/"
// separates as "\" does.
bool SplitPathSteps(std::wstring_view path, PathSteps& steps);

}  // namespace anz
