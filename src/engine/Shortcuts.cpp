#include "engine/Shortcuts.h"

#include <windows.h>
#include <objbase.h>
#include <shldisp.h>
#include <shlobj.h>


#include "base/Errors.h"
#include "base/File.h"
#include "engine/InstallJournal.h"
#include "platform/Files.h"
#include "platform/InstallLog.h"
#include "platform/System.h"
#include "text/Encoding.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"

namespace anz {
namespace {

// The two classes, named here: the system's uuid library keeps every GUID it
// knows in one section, which would all come along with them.
constexpr CLSID kShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr CLSID kShellClass = {0x13709620, 0xC279, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

constexpr std::string_view kQuickLaunchTail = "\\Microsoft\\Internet Explorer\\Quick Launch";
constexpr std::string_view kPinVerb = "锁定到任务栏";

enum ShortcutKind : std::uint8_t {
  kProgramLink = 0,
  kInternetShortcut = 1,
  kLinkWhenTargeted = 2,
};

// COM for the duration of one call; balanced only when this call started it.
class ComScope {
 public:
  ComScope() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (started_) CoUninitialize();
  }

 private:
  bool started_;
};

// Releases a COM interface when it goes.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

class Bstr {
 public:
  explicit Bstr(const std::wstring& text) : s_(SysAllocString(text.c_str())) {}
  Bstr() = default;
  ~Bstr() { SysFreeString(s_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR Get() const { return s_; }
  BSTR* Out() { return &s_; }

 private:
  BSTR s_ = nullptr;
};

// The target's folder with its backslash: what comes before its file name.
std::string FolderPartWithBackslash(const std::string& path) {
  return path.substr(0, path.size() - FileNameOf(path).size());
}

bool VerbPins(FolderItemVerb* verb) {
  Bstr name;
  if (FAILED(verb->get_Name(name.Out())) || !name.Get()) return false;
  return WideToGbk(name.Get()).find(kPinVerb) != std::string::npos;
}

void InvokePinVerbs(FolderItem* item) {
  ComPtr<FolderItemVerbs> verbs;
  if (FAILED(item->Verbs(verbs.Out())) || !verbs) return;
  long count = 0;
  if (FAILED(verbs->get_Count(&count))) return;
  for (long i = 0; i < count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    ComPtr<FolderItemVerb> verb;
    if (FAILED(verbs->Item(index, verb.Out())) || !verb) continue;
    if (VerbPins(verb.Get())) verb->DoIt();  // every matching verb, not only the first
  }
}

}  // namespace

ShortcutBases ShortcutBases::OfSystem() {
  ShortcutBases bases;
  bases.Programs = GetSpecialFolder(CSIDL_PROGRAMS);
  bases.Desktop = GetSpecialFolder(CSIDL_DESKTOP);
  bases.AppData = GetSpecialFolder(CSIDL_APPDATA);
  OSVERSIONINFOA version{};
  if (ReadOSVersion(version)) bases.WindowsMajor = version.dwMajorVersion;
  return bases;
}

std::string GetSpecialFolder(int csidl) {
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(GetActiveWindow(), csidl, &list)) || !list) return {};
  wchar_t path[MAX_PATH] = {};
  BOOL ok = SHGetPathFromIDListW(list, path);
  CoTaskMemFree(list);
  if (!ok) return {};
  std::string folder = SystemPathToGbk(path);
  if (EndsWithBackslash(folder)) folder.pop_back();
  return folder;
}

std::string ShortcutFolderFor(const std::string& location, const TINSTALL_PROCESS_PARMS& parms,
                              const ShortcutBases& bases) {
  std::size_t cut = FindText(location, "\\");
  std::string base = location.substr(0, cut);
  std::string sub = cut == std::string::npos ? std::string() : location.substr(cut + 1);

  std::string baseFolder;
  if (SameText(base, "开始菜单")) {
    if (!parms.CreateStartMenu) return {};
    baseFolder = parms.StartMenuFolder.empty() ? bases.Programs
                                               : JoinPath(bases.Programs, parms.StartMenuFolder);
  } else if (SameText(base, "桌面")) {
    if (!parms.CreateDesktopShortcut) return {};
    baseFolder = bases.Desktop;
  } else if (SameText(base, "快速启动栏")) {
    if (!parms.CreateQuickLaunch) return {};
    baseFolder = bases.AppData + std::string(kQuickLaunchTail);
  } else {
    return {};
  }
  // A shell without that special folder: nowhere sensible to put the link.
  if (baseFolder.empty() || baseFolder == kQuickLaunchTail) return {};

  std::string folder = baseFolder + "\\" + sub;
  if (EndsWithBackslash(folder)) folder.pop_back();
  return folder;
}

void CreateShellLink(const std::string& folder, const std::string& linkFileName,
                     const std::string& target, const std::string& icon,
                     const std::string& description, const std::string& arguments) {
  const std::string path = folder + "\\" + linkFileName;
  const Error failed("cannot write the shortcut \"" + path + "\"");
  ComScope com;
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                              reinterpret_cast<void**>(link.Out()))) ||
      !link) {
    Raise(failed);
  }
  link->SetShowCmd(SW_SHOWNORMAL);
  if (!icon.empty()) link->SetIconLocation(GbkToWide(icon).c_str(), 0);
  link->SetArguments(GbkToWide(arguments).c_str());
  link->SetDescription(GbkToWide(description).c_str());
  link->SetPath(GbkToWide(target).c_str());
  link->SetWorkingDirectory(GbkToWide(FolderPartWithBackslash(target)).c_str());

  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(__uuidof(IPersistFile), reinterpret_cast<void**>(file.Out()))) || !file ||
      FAILED(file->Save(GbkToWide(path).c_str(), FALSE)))
    Raise(failed);
}

std::string CreateUrlShortcut(const std::string& name, const std::string& address,
                              const std::string& folder, const std::string& icon) {
  std::string text = "[InternetShortcut]\r\nURL=" + address + "\r\n";
  if (!icon.empty()) text += "IconFile=" + icon + "\r\nIconIndex=0\r\n";
  std::string path = EndsWithBackslash(folder) ? folder + name + ".url"
                                               : folder + "\\" + name + ".url";
  PrepareNewFile(path);
  if (!TryWriteFileBytes(path, text))
    Raise(Error("cannot write the internet shortcut \"" + path + "\""));
  return path;
}

void PinToTaskbar(const std::string& linkPath) {
  ComScope com;
  ComPtr<IShellDispatch> shell;
  if (FAILED(CoCreateInstance(kShellClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellDispatch),
                              reinterpret_cast<void**>(shell.Out()))) ||
      !shell) {
    return;
  }
  Bstr folderPath(GbkToWide(FolderOf(linkPath)));
  VARIANT folderArg;
  VariantInit(&folderArg);
  folderArg.vt = VT_BSTR;
  folderArg.bstrVal = folderPath.Get();
  ComPtr<Folder> folder;
  if (FAILED(shell->NameSpace(folderArg, folder.Out())) || !folder) return;
  Bstr fileName(GbkToWide(FileNameOf(linkPath)));
  ComPtr<FolderItem> item;
  if (FAILED(folder->ParseName(fileName.Get(), item.Out())) || !item) return;
  InvokePinVerbs(item.Get());
}

// The log line of a shortcut: made when its file is there.
static const std::string& LogShortcut(const std::string& path) {
  LogAction((FileExists(path) ? "shortcut: " : "shortcut could not be made: ") + path);
  return path;
}

bool CreateShortcut(const TCOMPILE_SHOTCUT_DATA& item, const TINSTALL_PROCESS_PARMS& parms,
                    TCustomUnsLib& uns, const ShortcutBases& bases) {
  std::string folder = ShortcutFolderFor(item.Location, parms, bases);
  if (folder.empty()) return false;
  if (!FolderExists(folder)) uns.AddFolderChain(folder);

  const std::string linkName = item.Name + ".lnk";
  const std::string linkPath = folder + "\\" + linkName;
  // For every kind; with a run's journal the old link is moved aside, so
  // that a failed run puts it back.
  SetAsideOldFile(linkPath);

  switch (item.Kind) {
    case kProgramLink:
      JournalFileCreated(linkPath);
      CreateShellLink(folder, linkName, item.Target, item.IconFile.empty() ? item.Target : item.IconFile,
                      item.Description, item.Arguments);
      LogShortcut(linkPath);
      uns.AddFile(linkPath, 0, kUnsFile);
      if (bases.WindowsMajor >= 6 && folder.find(kQuickLaunchTail) != std::string::npos) {
        JournalNote("pinned to the taskbar: " + linkPath);
        PinToTaskbar(linkPath);
      }
      break;
    case kInternetShortcut:
      uns.AddFile(LogShortcut(CreateUrlShortcut(item.Name, item.Target, folder, item.IconFile)), 0, kUnsFile);
      break;
    case kLinkWhenTargeted:
      if (item.Target.empty()) break;
      JournalFileCreated(linkPath);
      CreateShellLink(folder, linkName, item.Target, item.IconFile, item.Description, item.Arguments);
      LogShortcut(linkPath);
      uns.AddFile(linkPath, 0, kUnsFile);
      break;
    default:
      break;
  }
  return true;
}

void CreateShortcuts(const TCompileInfo& config, const TINSTALL_PROCESS_PARMS& parms,
                     TCustomUnsLib& uns, const ShortcutBases& bases) {
  for (const TCOMPILE_SHOTCUT_DATA& item : config.ShortcutItems()) CreateShortcut(item, parms, uns, bases);
}

// The shell (and with it the window system) is loaded only when there is a
// shortcut to make: a silent install without one starts faster.
void CreateShortcuts(const TCompileInfo& config, const TINSTALL_PROCESS_PARMS& parms,
                     TCustomUnsLib& uns) {
  if (!config.ShortcutItems().empty()) CreateShortcuts(config, parms, uns, ShortcutBases::OfSystem());
}

bool CreateUninstallShortcut(const std::string& location, const std::string& name,
                             const std::string& target, const TINSTALL_PROCESS_PARMS& parms,
                             TCustomUnsLib& uns, const ShortcutBases& bases) {
  TCOMPILE_SHOTCUT_DATA item;
  item.Location = location;
  item.Name = name;
  item.Target = target;
  item.Kind = kProgramLink;
  return CreateShortcut(item, parms, uns, bases);
}

}  // namespace anz
