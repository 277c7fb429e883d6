#include "win/TestSupport.h"

#include <windows.h>

#include <shellapi.h>

#include "base/File.h"
#include "platform/Files.h"
#include "text/Encoding.h"
#include "text/SystemNames.h"

namespace anz {

std::string FileContent(const std::string& path) {
  std::string bytes;
  TryReadFileBytes(path, bytes);
  return bytes;
}

TempFolder::TempFolder() : path_(TempFolderPath() + "anz-test-" + NewGuidName()) {
  CreateFolderChain(path_);
}

void DeleteFolderTree(const std::string& path) {
  std::wstring from = GbkToWide(path);
  from.push_back(L'\0');  // the list ends with two zeros
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  SHFileOperationW(&op);
}

TempFolder::~TempFolder() { DeleteFolderTree(path_); }

}  // namespace anz
