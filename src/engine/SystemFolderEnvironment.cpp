#include "engine/SystemFolderEnvironment.h"

#include "platform/Environment.h"

namespace anz {

std::string SystemFolderEnvironment::Variable(const std::string& name) const {
  return EnvironmentVariable(name);
}

}  // namespace anz
