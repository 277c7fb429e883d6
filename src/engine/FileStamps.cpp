#include "engine/FileStamps.h"

#include <windows.h>

#include "config/Records.h"
#include "engine/FileTargets.h"
#include "text/Encoding.h"

namespace anz {

void SetItemAttributes(const std::string& path, std::uint16_t flags, bool reset) {
  DWORD value = FILE_ATTRIBUTE_NORMAL;
  if (!reset) {
    if (flags & kFlagReadOnly) value |= FILE_ATTRIBUTE_READONLY;
    if (flags & kFlagHidden) value |= FILE_ATTRIBUTE_HIDDEN;
  }
  SetFileAttributesW(GbkToWide(path).c_str(), value);
}

void SetFileWriteTime(const std::string& path, double fileTime) {
  const std::optional<DosDateTime> dos = ToDosDateTime(fileTime);
  if (!dos) return;
  FILETIME local{}, utc{};
  if (!DosDateTimeToFileTime(dos->Date, dos->Time, &local) || !LocalFileTimeToFileTime(&local, &utc)) return;
  HANDLE file = CreateFileW(GbkToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFileTime(file, nullptr, nullptr, &utc);
  CloseHandle(file);
}

}  // namespace anz
