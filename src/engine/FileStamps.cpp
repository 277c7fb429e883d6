#include "engine/FileStamps.h"

#include <windows.h>

#include "config/Records.h"
#include "engine/FileTargets.h"
#include "text/Encoding.h"

namespace anz {

namespace {

DWORD AttributeValue(std::uint16_t flags, bool reset) {
  DWORD value = FILE_ATTRIBUTE_NORMAL;
  if (!reset) {
    if (flags & kFlagReadOnly) value |= FILE_ATTRIBUTE_READONLY;
    if (flags & kFlagHidden) value |= FILE_ATTRIBUTE_HIDDEN;
  }
  return value;
}

// The day count as a UTC file time, through its MS-DOS form read as local time.
bool WriteTimeOf(double fileTime, FILETIME& utc) {
  const std::optional<DosDateTime> dos = ToDosDateTime(fileTime);
  if (!dos) return false;
  FILETIME local{};
  return DosDateTimeToFileTime(dos->Date, dos->Time, &local) && LocalFileTimeToFileTime(&local, &utc);
}

// Changing times needs only the right to write attributes, which a read-only
// file grants too.
HANDLE OpenForStamps(const std::string& path) {
  return CreateFileW(GbkToWide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// SetFileInformationByHandle, which Windows XP lacks.
using SetInfoByHandle = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
SetInfoByHandle SetInfoByHandleFunction() {
  static const auto function = reinterpret_cast<SetInfoByHandle>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetFileInformationByHandle")));
  return function;
}

}  // namespace

void SetItemAttributes(const std::string& path, std::uint16_t flags, bool reset) {
  SetFileAttributesW(GbkToWide(path).c_str(), AttributeValue(flags, reset));
}

void SetFileWriteTime(const std::string& path, double fileTime) {
  FILETIME utc{};
  if (!WriteTimeOf(fileTime, utc)) return;
  HANDLE file = OpenForStamps(path);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFileTime(file, nullptr, nullptr, &utc);
  CloseHandle(file);
}

// Opening a file costs more than the changes themselves, so both go through
// one handle where the system can set attributes through a handle.
bool ApplyFileStamps(void* openFile, std::uint16_t flags, double fileTime) {
  const SetInfoByHandle setInfo = SetInfoByHandleFunction();
  if (!setInfo) return false;
  FILE_BASIC_INFO info{};  // a time of zero is left as it is
  info.FileAttributes = AttributeValue(flags, false);
  FILETIME utc{};
  if (WriteTimeOf(fileTime, utc)) {
    info.LastWriteTime.LowPart = utc.dwLowDateTime;
    info.LastWriteTime.HighPart = static_cast<LONG>(utc.dwHighDateTime);
  }
  return setInfo(static_cast<HANDLE>(openFile), FileBasicInfo, &info, sizeof info) != FALSE;
}

bool SetDeleteOnClose(void* openFile, bool remove) {
  const SetInfoByHandle setInfo = SetInfoByHandleFunction();
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = remove ? TRUE : FALSE;
  return setInfo && setInfo(static_cast<HANDLE>(openFile), FileDispositionInfo, &info, sizeof info) != FALSE;
}

void ApplyFileStamps(const std::string& path, std::uint16_t flags, double fileTime) {
  HANDLE file = SetInfoByHandleFunction() ? OpenForStamps(path) : INVALID_HANDLE_VALUE;
  if (file != INVALID_HANDLE_VALUE) {
    const bool done = ApplyFileStamps(file, flags, fileTime);
    CloseHandle(file);
    if (done) return;
  }
  SetItemAttributes(path, flags, false);
  SetFileWriteTime(path, fileTime);
}

}  // namespace anz
