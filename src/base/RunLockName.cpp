#include "base/RunLockName.h"

namespace anz {

LockName RunLockName(std::string_view productGuid, std::string_view productName, RunLockScope scope) {
  LockName lock;
  lock.Namespace = scope == RunLockScope::Machine ? LockNamespace::Administrators : LockNamespace::Session;
  std::string& name = lock.Name;
  name = "Anzhuang.Run.";
  const std::size_t start = name.size();
  name += productGuid.empty() ? productName : productGuid;
  for (std::size_t i = start; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < name.size()) {
      ++i;  // a GBK character: its trail byte is never folded or replaced
    } else if (c == '\\') {
      name[i] = '_';
    } else if (!productGuid.empty() && c >= 'a' && c <= 'z') {
      name[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return lock;
}

std::string LockObjectName(const LockName& lock) {
  switch (lock.Namespace) {
    case LockNamespace::Administrators:
      return std::string(kRunLockNamespaceAlias) + "\\" + lock.Name;
    case LockNamespace::Session:
      return "Local\\" + lock.Name;
    case LockNamespace::AllSessions:
      break;
  }
  return "Global\\" + lock.Name;
}

std::string AnotherRunMessage(std::string_view productName) {
  return "“" + std::string(productName) + "”的另一个安装或卸载正在进行。\n请等它结束后再试。";
}

}  // namespace anz
