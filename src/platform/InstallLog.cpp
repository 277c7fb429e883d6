#include "platform/InstallLog.h"

#include <windows.h>

#include "base/LogLine.h"
#include "text/Encoding.h"

namespace anz {
namespace {

HANDLE gLog = INVALID_HANDLE_VALUE;

}  // namespace

bool OpenInstallLog(const std::wstring& path, unsigned long& error) {
  CloseInstallLog();
  gLog = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  error = gLog == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return gLog != INVALID_HANDLE_VALUE;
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
