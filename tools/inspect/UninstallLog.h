// `uninstall-log`: an uninstall data file shown as text or JSON (UTF-8).
#pragma once

#include <ostream>

#include "uninstall/UninstallData.h"

namespace anz::tools {

void PrintUninstallLog(const UninstallData& data, std::ostream& out);
void PrintUninstallLogJson(const UninstallData& data, std::ostream& out);

}  // namespace anz::tools
