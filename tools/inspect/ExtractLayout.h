// Where `extract` puts each file item below its output folder, and what
// `dump` names as the item's source: product files and folders under their
// destination (操作系统/默认安装文件夹/bin/app.exe), support and language
// files under _support/ by file name, component files under
// _support/<their own folder's name>/ as the setup program itself lays them
// out. A path an earlier item already took, or one of the carried programs'
// places below _runtime/, goes to _duplicates/<index>/.
// Every path stays below the output folder, whatever the package holds:
// slashes and backslashes both separate, "." and ".." segments, drive
// colons and leading separators are neutralised.
#pragma once

#include <string>
#include <vector>

#include "config/CompileInfo.h"

namespace anz::tools {

// One UTF-8 relative path with "/" separators per file item, in item order.
std::vector<std::string> ExtractLayout(const TCompileInfo& config);

}  // namespace anz::tools
