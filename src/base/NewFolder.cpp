#include "base/NewFolder.h"

#include <windows.h>

#include <sddl.h>

namespace anz {

bool ProcessIsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                        elevation.TokenIsElevated != 0;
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
