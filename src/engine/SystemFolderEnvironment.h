// The folder environment of the running system: its environment variables.
#pragma once

#include "engine/VirtualFolder.h"

namespace anz {

class SystemFolderEnvironment : public FolderEnvironment {
 public:
  std::string Variable(const std::string& name) const override;
};

// A per-user install: Program Files is the user's own programs folder
// (%LOCALAPPDATA%\Programs), which the user may write without elevation.
class UserFolderEnvironment : public SystemFolderEnvironment {
 public:
  std::string Variable(const std::string& name) const override;
};

}  // namespace anz
