#include "engine/Uninstaller.h"


#include "base/Errors.h"
#include "base/File.h"
#include "config/CommaList.h"
#include "engine/InstallJournal.h"
#include "platform/Files.h"
#include "platform/InstallLog.h"
#include "platform/ProductRoot.h"
#include "platform/Prompts.h"
#include "uninstall/RemovalPlan.h"
#include "text/GbkText.h"

namespace anz {
namespace {

constexpr std::string_view kUninstallWord = "卸载";  // two GBK characters, four bytes

constexpr const char* kUnregisteredWarning =
    "此安装包没有可用的产品标识，产品不会登记到“添加或删除程序”中。\n"
    "可以运行安装文件夹中的卸载程序来卸载它。";

void WriteProgramFile(const std::string& path, const std::vector<std::uint8_t>& image) {
  if (!TryWriteFileBytes(path, std::string(image.begin(), image.end())))
    Raise(Error("cannot write the uninstall program \"" + path + "\""));
}

}  // namespace

std::string UninstallerShortcutName(const std::string& configuredName,
                                    const std::string& languageName,
                                    const std::string& translatedWord) {
  if (languageName.empty()) return configuredName;
  if (FindText(configuredName, kUninstallWord) == std::string::npos) return configuredName;
  // Without a translation, dropping the word would leave a name like the
  // product's own: keep the configured name.
  if (translatedWord.empty()) return configuredName;
  return translatedWord + configuredName.substr(kUninstallWord.size());
}

void WriteUninstaller(const UninstallerSources& sources, TUnsLib& uns) {
  const TCompileInfo& config = sources.Config;
  if (!config.IsUninstallerEnabled()) return;

  // An empty name or folder (a package not made by setup-build) would put
  // the program at a drive's root as ".exe": the defaults stand in.
  const TCompileInfo::UninstallerPlace place = config.GetUninstallerPlace();
  if (place.NameDefaulted) LogAction("the uninstaller has no name in this package: named \"" + place.Name + "\"");
  if (place.FolderDefaulted)
    LogAction("the uninstaller has no folder in this package: placed in \"" + place.Folder + "\"");
  const std::string& name = place.Name;
  const std::string folder = ResolveVirtualFolder(place.Folder, sources.Parms.InstallFolder, sources.Environment);
  const std::string programPath = JoinPath(folder, name + ".exe");
  const std::string dataPath = JoinPath(folder, name + ".log");

  const std::string programFolder = FolderOf(programPath);
  if (!FolderExists(programFolder)) uns.AddFolderChain(programFolder);
  PrepareNewFile(programPath);
  WriteProgramFile(programPath, sources.Image);

  const std::string& languageName = sources.Language.LanguageName();
  CreateUninstallShortcut(config.GetUninstallerShortcutPlace(),
                          UninstallerShortcutName(name, languageName,
                                                  sources.Language.GetRawText("067")),
                          programPath, sources.Parms, uns, sources.Bases);

  const bool registered =
      uns.WriteUninstallKey({programPath, config.GetProductName(), sources.Parms.InstallFolder,
                             config.ProductGuid(), config.GetAuthorName(), config.GetAuthorWebsite(),
                             config.GetProductVersion(), sources.Parms.TotalSize});
  // Without an identifier of its own the product is not registered (the
  // uninstall program beside it still removes it); a key that cannot be
  // written is an error, never a registration reported as done.
  if (!registered && UninstallSubkeyFor(config.ProductGuid()).empty()) {
    LogAction("uninstall not registered: the product has no identifier of its own");
    ShowWarning(kUnregisteredWarning);
  } else if (!registered) {
    Raise(Error("cannot write the uninstall entry for the product \"" + config.ProductGuid() + "\""));
  } else {
    LogAction(std::string("uninstall registered: ") + ProductRootName() + UninstallKeyPath(config.ProductGuid()) + ", uninstaller " +
              programPath);
  }
  if (!languageName.empty()) uns.SetLanguageText(WriteCommaList(sources.Language.Table().Entries()));
  PrepareNewFile(dataPath);
  uns.SaveToFile(dataPath);
  LogAction("uninstall data: " + dataPath);
}

}  // namespace anz
