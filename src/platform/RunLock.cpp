#include "platform/RunLock.h"

#include <windows.h>

#include "base/LogLine.h"
#include "base/RunLockName.h"
#include "platform/InstallLog.h"
#include "text/Encoding.h"

namespace anz {

bool TakeRunLock(const std::string& productGuid, const std::string& productName) {
  const std::string name = RunLockName(productGuid, productName);
  // Not inheritable: the programs a run starts do not hold it after it ends.
  // Never closed: Windows lets go of it when the process ends, however.
  HANDLE lock = CreateMutexW(nullptr, FALSE, GbkToWide(name).c_str());
  const DWORD error = GetLastError();
  if (lock && error != ERROR_ALREADY_EXISTS) return true;
  if (lock) CloseHandle(lock);
  if (lock || error == ERROR_ACCESS_DENIED) {
    LogAction("another run of this product holds " + name + ": ending");
    return false;
  }
  LogAction(WithSystemError("the lock " + name + " could not be made; going on without it", error));
  return true;
}

}  // namespace anz
