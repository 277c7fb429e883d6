#include "engine/UnsLib.h"


#include "base/Errors.h"
#include "base/File.h"
#include "engine/InstallJournal.h"
#include "engine/RegistryKey.h"
#include "platform/Files.h"
#include "platform/ProductRoot.h"
#include "text/GbkText.h"
#include "uninstall/RemovalPlan.h"

namespace anz {

std::string UninstallKeyPath(const std::string& productGuid) {
  return "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productGuid;
}

TCustomUnsLib::~TCustomUnsLib() {
  ClearFileEntries();
  ClearRegistryEntries();
}

void TCustomUnsLib::AddFolderChain(const std::string& path) {
  TextList pieces;
  SplitText(path, "\\", pieces);
  if (pieces.empty()) return;
  std::string current = pieces.front();  // normally a drive: never tested
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    current += "\\" + pieces[i];
    if (FolderExists(current)) continue;
    JournalFolderCreated(current);
    // A folder that could not be made is not recorded, nor any below it: the
    // writing of the file inside reports the failure.
    if (!CreateFolderChain(current)) {
      JournalDropped(current);
      return;
    }
    AddFile(current, 0, kUnsFolder);
  }
}

void TCustomUnsLib::AddFile(const std::string& path, std::uint16_t flags, std::uint8_t kind) {
  data_.FileEntries.push_back({path, kind, flags});
}

void TCustomUnsLib::AddRegistryEntry(const std::string& keyPath, const std::string& valueName) {
  data_.RegistryEntries.push_back({keyPath, valueName});
}

bool TCustomUnsLib::WriteUninstallKey(const UninstallKeyValues& values) {
  data_.Header.ProductName = CutToBytes(values.ProductName, kUninstallFixedTextSize - 1);
  data_.Header.ProductGuid = CutToBytes(values.ProductGuid, kUninstallFixedTextSize - 1);

  // An identifier that is empty or holds a backslash would name the shared
  // Uninstall key or another product's: the remover refuses it the same way.
  const std::string subkey = UninstallSubkeyFor(values.ProductGuid);
  if (subkey.empty()) return false;
  RegistryKey key(ProductRoot(), subkey);
  if (!key.IsOpen()) return false;
  key.WriteString("DisplayIcon", values.UninstallerPath);
  key.WriteString("DisplayName", values.ProductName + values.ProductVersion);
  key.WriteString("DisplayVersion", values.ProductVersion);
  key.WriteString("URLInfoAbout", values.AuthorWebsite);
  key.WriteString("Publisher", values.AuthorName);
  // Windows runs this text as a command line: quoted, a blank in the path
  // cannot make it start another program.
  key.WriteString("UninstallString", "\"" + values.UninstallerPath + "\"");
  key.WriteString("Install Dir", values.InstallFolder);
  // For scripts and software management: the same program, without windows.
  key.WriteString("QuietUninstallString", "\"" + values.UninstallerPath + "\" /S");
  // The uninstaller neither changes nor repairs an installation.
  key.WriteString("InstallLocation", values.InstallFolder);
  key.WriteDword("EstimatedSize", EstimatedSizeKb(values.InstalledBytes));
  key.WriteDword("NoModify", 1);
  key.WriteDword("NoRepair", 1);
  return true;
}

std::uint32_t EstimatedSizeKb(std::int64_t bytes) {
  if (bytes <= 0) return 0;
  const std::int64_t kb = (bytes + 1023) / 1024;
  return kb > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kb);
}

void TCustomUnsLib::SaveToFile(const std::string& path) {
  // The uninstaller reads from it where the Uninstall key is.
  if (PerUserInstall()) data_.ExtraBlock.assign(kPerUserExtraBlock.begin(), kPerUserExtraBlock.end());
  std::vector<std::uint8_t> bytes = EncodeUninstallFile(data_);
  if (!TryWriteFileBytes(path, std::string(bytes.begin(), bytes.end())))
    Raise(Error("cannot write the uninstall data file \"" + path + "\""));
}

}  // namespace anz
