#include "app/StartUp.h"

#include <windows.h>

#include <exception>
#include <memory>

#include "engine/InstallWizard.h"
#include "engine/PostCopyActions.h"
#include "engine/ProcessLauncher.h"
#include "package/PackageStreams.h"
#include "package/TempFileList.h"
#include "platform/Prompts.h"
#include "platform/System.h"
#include "text/GbkText.h"
#include "ui/AuxWindows.h"
#include "ui/Form.h"
#include "ui/LanguageWindow.h"
#include "ui/Ole.h"
#include "ui/WizardHost.h"

namespace anz {
namespace {

const char* const kEndActionSection = "安装结束";

// Where the run is, for an error that ends it: how it is reported and what
// is released first. Built with exceptions the catch blocks below know it.
struct RunStage {
  std::unique_ptr<TInstallWizard>* Wizard = nullptr;  // once it exists
  bool Loading = false;      // the package is being loaded or installed
  bool WizardShows = false;  // the wizard host is on the screen
};
RunStage stage;

// Sets a stage entry for the time of a scope.
template <typename T>
struct StageEntry {
  StageEntry(T& entry, T value) : Entry(entry) { Entry = value; }
  ~StageEntry() { Entry = T(); }
  T& Entry;
};

// The installed file (or address) an end-action setting names: its second
// comma-list field, read after the run rewrote it to the target path.
std::string EndActionTarget(const TInstallWizard& wizard, const char* key) {
  return TCompileInfo::SecondItemOf(wizard.CompileInfo().GetValue(kEndActionSection, key));
}

// The loading callbacks: the language dialog (modal, over the loading
// window when that shows) and the loading window's showing and closing.
struct LoadingCallbacks {
  TInstallWizard& Wizard;
  TfrmLoading& Loading;

  void OnChooseLanguage() const {
    HWND owner = IsWindowVisible(Loading.Handle()) ? Loading.Handle() : nullptr;
    LanguageWindow dialog(Wizard.Language(), owner);
    dialog.ShowModal();
  }
  void OnShowLoading() const { Loading.ShowLoading(); }
  void OnCloseLoading() const { Loading.CloseLoading(); }
};

// The wizard host, run modally. An error that ended the installation run is
// reported while the wizard still shows; the wizard then closes. Returns
// false in that case.
bool RunWizard(TInstallWizard& wizard) {
  TFrmSetup host(wizard);
  StageEntry<bool> shows(stage.WizardShows, true);
#if defined(__cpp_exceptions)
  try {
    host.ShowModal();
  } catch (const SilentAbort&) {
    throw;
  } catch (const std::exception& e) {
    ShowWarning(FailureMessage(e.what()));
    return false;
  }
#else
  host.ShowModal();
#endif
  return true;
}

// Steps 5 to 15 of the main routine, once the wizard exists and this process
// is the one that installs. Returns the exit code.
int LoadAndInstall(TInstallWizard& wizard) {
  // Pictures are decoded through OLE, and the document view may host the
  // system's HTML view: the first of them starts it, and it ends here.
  struct Ole {
    ~Ole() { EndOle(); }
  } ole;
  // Freed in reverse order: the background window first, then the loading
  // window, both before the wizard object.
  TfrmLoading loading(wizard, wizard.Language());
  LoadingCallbacks callbacks{wizard, loading};
  wizard.LoadPackage([&] { callbacks.OnChooseLanguage(); }, [&] { callbacks.OnShowLoading(); },
                     [&] { callbacks.OnCloseLoading(); });
  TfrmBackground background(wizard.CompileInfo());
  MessageCaption = wizard.CompileInfo().GetProductName();
  if (!wizard.Parms().MessageBefore.empty()) ShowInfo(wizard.Parms().MessageBefore);
  if (!wizard.CompileInfo().GetBackgroundImage().empty()) background.Show();
  if (wizard.PackageMarker() == 0) return 0;
  if (wizard.HasWizardPages()) {
    if (!RunWizard(wizard)) return 2;
  } else {
    wizard.RunInstall();
  }
  if (!wizard.InstallCompleted() || QuitRequested()) return 0;
  RunEndActions(wizard);
  return 0;
}

}  // namespace

bool NeedsElevationRelaunch(bool versionRead, unsigned long majorVersion, int parameterCount) {
  return versionRead && majorVersion >= 6 && parameterCount == 0;
}

std::string FailureMessage(const std::string& detail) {
  return "安装程序遇到错误，安装未能完成。\n\n" + detail;
}

void RunEndActions(TInstallWizard& wizard) {
  const TINSTALL_PROCESS_PARMS& parms = wizard.Parms();
  if (parms.RunApplication) OpenFile(EndActionTarget(wizard, "启动应用程序"));
  if (parms.OpenReadme) OpenFile(EndActionTarget(wizard, "启动Readme文件"));
  if (parms.SetHomePage) SetStartPage(EndActionTarget(wizard, "设置默认主页"));
  if (!parms.MessageAfter.empty()) ShowInfo(parms.MessageAfter);
  if (!parms.WebLinkAfter.empty()) OpenDocument(parms.WebLinkAfter);
  if (parms.RebootAfter) RebootSystem();
}

int RunSetup(int parameterCount) {
  OSVERSIONINFOA version;
  bool versionRead = ReadOSVersion(version);
  if (NeedsElevationRelaunch(versionRead, version.dwMajorVersion, parameterCount)) {
    RunElevatedAndWait(ModulePath(), "-1");
    return 0;
  }

  Paths().ExePath = ModulePath();
  Paths().ExeFolder = FolderOf(Paths().ExePath) + "\\";

  auto wizard = std::make_unique<TInstallWizard>();
  StageEntry<std::unique_ptr<TInstallWizard>*> owner(stage.Wizard, &wizard);
  if (wizard->HasMediaPackage() && !wizard->ReadMediaFolder()) {
    wizard->RelaunchFromTemp();
    return 0;
  }
  StageEntry<bool> loading(stage.Loading, true);
#if defined(__cpp_exceptions)
  try {
    return LoadAndInstall(*wizard);
  } catch (const SilentAbort&) {
    throw;
  } catch (const std::exception& e) {
    // The wizard is freed first: the music stops and the helper libraries
    // are unloaded, so that their temporary files can be deleted at exit.
    wizard.reset();
    ShowWarning(FailureMessage(e.what()));
    return 2;
  }
#else
  return LoadAndInstall(*wizard);
#endif
}

#if !defined(__cpp_exceptions)
namespace {

BOOL CALLBACK HideWindow(HWND window, LPARAM) {
  ShowWindow(window, SW_HIDE);
  return TRUE;
}

// Frees the wizard: the music stops and the helper libraries are unloaded,
// so that their temporary files can be deleted.
void ReleaseWizard() {
  if (stage.Wizard) stage.Wizard->reset();
}

// Nothing half-written stays behind: the open files are closed, the product
// file being written and the temporary files deleted.
void DeleteWhatTheRunLeaves() {
  OutputFile::CloseAll();
  DiscardUnfinishedFile();
  ProcessTempFiles().DeleteAll();
}

}  // namespace

// Built without exceptions, an error ends the program where it is raised,
// as the catch blocks would: the message over the wizard while it shows,
// otherwise after the loading and background windows are gone; the file
// being written and the temporary files deleted; exit code 2, or 1 without
// a message when the user refused elevation.
void EndOnError(const Error& error) {
  // Failing again while ending (no memory left for the message, say): what
  // can still be deleted is, without a message.
  static int failures = 0;
  if (++failures > 1) {
    if (failures == 2) DeleteWhatTheRunLeaves();
    ExitProcess(2);
  }
  StopFormHandlers();
  OutputFile::CloseAll();
  DiscardUnfinishedFile();
  if (error.Silent()) {
    ReleaseWizard();
  } else if (stage.WizardShows) {
    ShowWarning(FailureMessage(error.what()));
    ReleaseWizard();
  } else {
    if (stage.Loading) EnumThreadWindows(GetCurrentThreadId(), HideWindow, 0);
    ReleaseWizard();
    ShowWarning(stage.Loading ? FailureMessage(error.what()) : std::string(error.what()));
  }
  DeleteWhatTheRunLeaves();
  ExitProcess(error.Silent() ? 1 : 2);
}
#endif

}  // namespace anz
