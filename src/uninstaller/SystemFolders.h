// The folders of this Windows that the uninstaller never removes.
#pragma once

#include "text/GbkText.h"

namespace anz {

// The Windows and system folders, Program Files (both), the temporary
// folder, the profiles' roots and every shell folder of the user and of all
// users (desktop, documents, start menu and its programs and start-up
// folders, application data, quick launch...), as this machine names them.
TextList ProtectedSystemFolders();

}  // namespace anz
