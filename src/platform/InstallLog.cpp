#include "platform/InstallLog.h"

#include <windows.h>

#include "base/LogLine.h"
#include "text/Encoding.h"

namespace anz {
namespace {

HANDLE gLog = INVALID_HANDLE_VALUE;

// What the log may be written over: a file of one name only, no link or
// other reparse point (which an elevated run would follow into a file the
// user could not write) and no second name of another file.
bool IsPlainFile(HANDLE file, bool created) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
    return false;
  return created || info.nNumberOfLinks == 1;
}

}  // namespace

// The name itself is opened, never what a link there points to; a file
// that was there is emptied only once it is known to be a plain one.
bool OpenInstallLog(const std::wstring& path, unsigned long& error) {
  CloseInstallLog();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
  if (!IsPlainFile(file, created)) {
    CloseHandle(file);
    error = ERROR_CANT_ACCESS_FILE;
    return false;
  }
  if (!created && !SetEndOfFile(file)) {
    error = GetLastError();
    CloseHandle(file);
    return false;
  }
  gLog = file;
  error = 0;
  return true;
}

bool InstallLogOpen() { return gLog != INVALID_HANDLE_VALUE; }

void CloseInstallLog() {
  if (gLog != INVALID_HANDLE_VALUE) CloseHandle(gLog);
  gLog = INVALID_HANDLE_VALUE;
}

void LogAction(const std::string& text) {
  if (gLog == INVALID_HANDLE_VALUE) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  LogTime time{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
  std::string line = FormatLogLine(time, GbkToUtf8(text));
  DWORD written = 0;
  // A line the disk refuses is lost; the run does not stop for its log.
  WriteFile(gLog, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace anz

namespace anz {

void EndInstallLog(int exitCode) {
  LogAction("exit code " + std::to_string(exitCode));
  CloseInstallLog();
}

}  // namespace anz
