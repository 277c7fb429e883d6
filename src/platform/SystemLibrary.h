// Libraries of Windows' own, loaded from the system folder by full path.
#pragma once

#include <windows.h>

namespace anz {

// Loads `name` (a plain file name such as L"atl.dll") from the system
// folder, its own imports searched from there first. A plain name would be
// searched in the program's folder and the current folder too, where anyone
// may have put a library of that name. Null, with the system's error, when
// it cannot be loaded.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace anz
