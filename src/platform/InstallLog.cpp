#include "platform/InstallLog.h"

#include <windows.h>

#include "base/LogHeader.h"
#include "base/LogLine.h"
#include "base/NewFolder.h"
#include "platform/HeldFolders.h"
#include "text/Encoding.h"
#include "text/SystemNames.h"

namespace anz {
namespace {

HANDLE gLog = INVALID_HANDLE_VALUE;
// /LOG without a name: the lines wait here until the product names the file.
bool gHolding = false;
std::string gHeld, gFallbackProduct, gKind;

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

// A name someone else holds: it exists (a file, a folder, a link), or it is
// being deleted, which the system reports as access denied.
bool NameTaken(unsigned long error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
}

}  // namespace

// The name itself is opened, never what a link there points to; a file
// that was there is emptied only once it is known to be a plain one. An
// elevated run also takes no link on the way to it (platform/HeldFolders.h);
// an unelevated one may: what it can reach, the user can anyway.
bool OpenInstallLog(const std::wstring& path, unsigned long& error) {
  CloseInstallLog();
  HANDLE file = INVALID_HANDLE_VALUE;
  bool created = false;
  if (ProcessIsElevated()) {
    HeldFolders folders;
    if (!folders.HoldFoldersOf(path, error)) return false;
    error = folders.OpenFileInside(folders.Name(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                   FILE_OPEN_IF, file, &created);
    if (error) return false;
  } else {
    file = CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      return false;
    }
    created = GetLastError() != ERROR_ALREADY_EXISTS;
  }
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
  gHolding = false;
  gHeld.clear();
  if (gLog != INVALID_HANDLE_VALUE) CloseHandle(gLog);
  gLog = INVALID_HANDLE_VALUE;
}

void LogAction(const std::string& text) {
  if (gLog == INVALID_HANDLE_VALUE && !gHolding) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  LogTime time{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
  std::string line = FormatLogLine(time, GbkToUtf8(text));
  if (gLog == INVALID_HANDLE_VALUE) {
    gHeld += line;
    return;
  }
  DWORD written = 0;
  // A line the disk refuses is lost; the run does not stop for its log.
  WriteFile(gLog, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace anz

namespace anz {

void EndInstallLog(int exitCode) {
  // The product never became known (a damaged package): the log is named
  // after the program instead.
  unsigned long error = 0;
  if (gHolding && gLog == INVALID_HANDLE_VALUE) OpenNumberedInstallLog(gFallbackProduct, error);
  LogAction("exit code " + std::to_string(exitCode));
  if (gLog != INVALID_HANDLE_VALUE) FlushFileBuffers(gLog);
  CloseInstallLog();
}

void HoldLogLines(const std::string& fallbackProduct, const char* kind) {
  CloseInstallLog();
  gHolding = true;
  gFallbackProduct = fallbackProduct;
  gKind = kind;
}

bool LogLinesHeld() { return gHolding && gLog == INVALID_HANDLE_VALUE; }

// A new file, never one that is there (nor what a link there points to):
// creating fails on any name that exists, and the next is tried. The
// numbers are for people, who find the logs in order; anyone can take all
// of them in advance, so then a name with a random part is made. An
// elevated run creates it inside the temporary folder's held folders: the
// user may point TEMP at a junction.
bool OpenNumberedInstallLog(const std::string& product, unsigned long& error) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH, temp);
  error = n == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW;
  if (n == 0 || n >= MAX_PATH) return false;
  const std::wstring folder(temp, n);
  const bool elevated = ProcessIsElevated();
  HeldFolders folders;
  if (elevated && !folders.HoldFolder(folder, error)) return false;
  HANDLE file = INVALID_HANDLE_VALUE;
  // 0 when created, otherwise the system's error.
  auto create = [&](const std::string& gbkName) -> unsigned long {
    const std::wstring name = GbkToWide(gbkName);
    if (elevated) return folders.OpenFileInside(name, GENERIC_WRITE, FILE_SHARE_READ, FILE_CREATE, file);
    file = CreateFileW((folder + name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  };
  SYSTEMTIME now;
  GetLocalTime(&now);
  const LogTime date{now.wYear, now.wMonth, now.wDay};
  for (int number = 1; number <= 999 && file == INVALID_HANDLE_VALUE; ++number) {
    error = create(NumberedLogName(product, gKind, date, number));
    if (error && !NameTaken(error)) return false;
  }
  for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
    const std::string unique = NewGuidName();
    if (unique.empty()) continue;  // no random bytes this time
    error = create(TaggedLogName(product, gKind, date, unique));
    if (error && !NameTaken(error)) return false;
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  error = 0;
  gLog = file;
  gHolding = false;
  DWORD written = 0;
  WriteFile(gLog, gHeld.data(), static_cast<DWORD>(gHeld.size()), &written, nullptr);
  gHeld.clear();
  return true;
}

}  // namespace anz
