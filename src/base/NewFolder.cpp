#include "base/NewFolder.h"

#include <windows.h>

#include <sddl.h>

namespace anz {

// Before Windows 6 there is no elevation, and an administrator's programs
// all run with the same rights; but a run as SYSTEM (a deployment tool's)
// still acts for the machine among other users' files, as it does later.
bool ProcessIsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                  elevation.TokenIsElevated != 0;
  alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  if (!elevated && GetTokenInformation(token, TokenUser, user, sizeof user, &size))
    elevated = IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, WinLocalSystemSid) != FALSE;
  CloseHandle(token);
  return elevated;
}

namespace {

bool MakeWithRights(const wchar_t* path, const wchar_t* rights) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(rights, SDDL_REVISION_1, &attributes.lpSecurityDescriptor,
                                                            nullptr))
    return false;
  const bool made = CreateDirectoryW(path, &attributes) != FALSE;
  const DWORD error = GetLastError();
  LocalFree(attributes.lpSecurityDescriptor);
  SetLastError(error);
  return made;
}

}  // namespace

bool MakeNewFolder(const wchar_t* path, bool ownRights) {
  if (!ownRights) return CreateDirectoryW(path, nullptr) != FALSE;
  if (MakeWithRights(path, kElevatedFolderRights)) return true;
  return GetLastError() == ERROR_INVALID_OWNER && MakeWithRights(path, kElevatedFolderRightsNoOwner);
}

}  // namespace anz
