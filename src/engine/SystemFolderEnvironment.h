// The folder environment of the running system: its environment variables.
#pragma once

#include "engine/VirtualFolder.h"

namespace anz {

class SystemFolderEnvironment : public FolderEnvironment {
 public:
  std::string Variable(const std::string& name) const override;
};

}  // namespace anz
