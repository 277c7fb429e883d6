#include "platform/RunLock.h"

#include <windows.h>

#include <sddl.h>

#include "base/LogLine.h"
#include "base/RunLockName.h"
#include "platform/InstallLog.h"
#include "text/Encoding.h"

namespace anz {
namespace {

// Only administrators and the system may use the namespace itself; the
// boundary (BUILTIN\Administrators) is what keeps others from making one
// of the same name.
constexpr wchar_t kNamespaceRights[] = L"D:P(A;;GA;;;BA)(A;;GA;;;SY)";

// From Windows 6 on only, so looked up rather than imported.
struct NamespaceCalls {
  using CreateBoundary = HANDLE(WINAPI*)(LPCWSTR, ULONG);
  using AddSid = BOOL(WINAPI*)(HANDLE*, PSID);
  using DeleteBoundary = VOID(WINAPI*)(HANDLE);
  using CreateSpace = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
  using OpenSpace = HANDLE(WINAPI*)(LPVOID, LPCWSTR);
  CreateBoundary createBoundary = nullptr;
  AddSid addSid = nullptr;
  DeleteBoundary deleteBoundary = nullptr;
  CreateSpace createSpace = nullptr;
  OpenSpace openSpace = nullptr;

  bool Found() const { return createBoundary && addSid && deleteBoundary && createSpace && openSpace; }
};

template <typename Proc>
Proc Find(HMODULE kernel, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

NamespaceCalls FindNamespaceCalls() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  NamespaceCalls calls;
  if (!kernel) return calls;
  calls.createBoundary = Find<NamespaceCalls::CreateBoundary>(kernel, "CreateBoundaryDescriptorW");
  calls.addSid = Find<NamespaceCalls::AddSid>(kernel, "AddSIDToBoundaryDescriptor");
  calls.deleteBoundary = Find<NamespaceCalls::DeleteBoundary>(kernel, "DeleteBoundaryDescriptor");
  calls.createSpace = Find<NamespaceCalls::CreateSpace>(kernel, "CreatePrivateNamespaceW");
  calls.openSpace = Find<NamespaceCalls::OpenSpace>(kernel, "OpenPrivateNamespaceW");
  return calls;
}

// The administrators' namespace, created or, when another run (of this or
// another product) made it first, opened. Null, with the reason in `why`
// (and a system error code when there is one), when it cannot be had.
HANDLE OpenAdministratorsNamespace(std::string& why, DWORD& error) {
  const NamespaceCalls calls = FindNamespaceCalls();
  if (!calls.Found()) {
    why = "this Windows has no private namespaces";
    return nullptr;
  }
  const std::wstring alias = GbkToWide(kRunLockNamespaceAlias);
  // Under Wine 8 CreateBoundaryDescriptorW gives no descriptor, and a
  // descriptor must exist before a SID is added to it.
  HANDLE boundary = calls.createBoundary(alias.c_str(), 0);
  if (!boundary) {
    why = "no boundary descriptor";
    error = GetLastError();
    return nullptr;
  }
  HANDLE space = nullptr;
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof sid;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize) ||
      !calls.addSid(&boundary, sid)) {
    why = "the administrators cannot be put in the boundary";
    error = GetLastError();
  } else if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kNamespaceRights, SDDL_REVISION_1,
                                                                   &attributes.lpSecurityDescriptor, nullptr)) {
    why = "no security descriptor for the namespace";
    error = GetLastError();
  } else {
    // Made by another process, it may go away with it between the two
    // calls: then this one makes it after all.
    for (int attempt = 0; attempt < 2 && !space; ++attempt) {
      space = calls.createSpace(&attributes, boundary, alias.c_str());
      error = space ? 0 : GetLastError();
      if (space || error != ERROR_ALREADY_EXISTS) break;
      space = calls.openSpace(boundary, alias.c_str());
      error = space ? 0 : GetLastError();
    }
    if (!space) why = "the namespace can be neither made nor opened";
    LocalFree(attributes.lpSecurityDescriptor);
  }
  // The namespace keeps what it needs of the boundary.
  calls.deleteBoundary(boundary);
  return space;
}

// The object name the lock takes: in the administrators' namespace where it
// can be had, else the name every session shares (logged). The namespace is
// looked for once per process and never closed: a name in it can be found
// only while a handle to it is open, and Windows closes it when the process
// ends.
std::string LockObjectFor(LockName lock) {
  if (lock.Namespace == LockNamespace::Administrators) {
    static bool looked = false;
    static HANDLE space = nullptr;
    static std::string why;
    static DWORD error = 0;
    if (!looked) {
      looked = true;
      space = OpenAdministratorsNamespace(why, error);
    }
    if (!space) {
      lock.Namespace = LockNamespace::AllSessions;
      const std::string line = "the administrators' namespace for the run lock cannot be had (" + why +
                               "): locking " + LockObjectName(lock) + ", which any user can create";
      LogAction(error ? WithSystemError(line, error) : line);
    }
  }
  return LockObjectName(lock);
}

}  // namespace

bool TakeRunLock(const std::string& productGuid, const std::string& productName, RunLockScope scope) {
  const std::string name = LockObjectFor(RunLockName(productGuid, productName, scope));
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
