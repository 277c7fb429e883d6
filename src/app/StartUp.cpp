#include "app/StartUp.h"

#include <windows.h>

#include <exception>
#include <memory>
#include <optional>

#include "engine/InstallJournal.h"
#include "engine/InstallWizard.h"
#include "engine/PostCopyActions.h"
#include "engine/ProcessLauncher.h"
#include "package/PackageStreams.h"
#include "package/TempFileList.h"
#include "base/LogHeader.h"
#include "base/LogLine.h"
#include "base/RunLockName.h"
#include "base/NewFolder.h"
#include "platform/InstallLog.h"
#include "platform/Prompts.h"
#include "platform/RunLock.h"
#include "platform/ProductRoot.h"
#include "engine/InstallScope.h"
#include "config/SettingNames.h"
#include "platform/System.h"
#include "text/Encoding.h"
#include "text/WideUtf8.h"
#include "text/GbkText.h"
#include "ui/AuxWindows.h"
#include "ui/core/ChoicePages.h"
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
  const RunSwitches* Peeking = nullptr;  // the package is read before the log is opened
};
RunStage stage;

// Nobody watches (/S, /P): messages and questions go to the log.
bool gUnattended = false;
UnattendedPrompt gUnattendedPrompt;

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
// Unattended, the dialog is not shown: the first language offered is taken.
struct LoadingCallbacks {
  TInstallWizard& Wizard;
  TfrmLoading& Loading;
  bool Unattended;

  void OnChooseLanguage() const {
    if (Unattended) {
      Wizard.Language().LoadLanguage(Wizard.Language().Settings().GetDefaultLanguage());
      return;
    }
    HWND owner = IsWindowVisible(Loading.Handle()) ? Loading.Handle() : nullptr;
    LanguageWindow dialog(Wizard.Language(), owner);
    dialog.ShowModal();
  }
  void OnShowLoading() const {
    if (!Unattended) Loading.ShowLoading();
  }
  void OnCloseLoading() const { Loading.CloseLoading(); }
};

// The wizard host, run modally. An error that ended the installation run is
// reported while the wizard still shows; the wizard then closes. Returns
// false in that case. `progressOnly` (/P) shows the progress page alone.
bool RunWizard(TInstallWizard& wizard, bool progressOnly) {
  TFrmSetup host(wizard, progressOnly);
  StageEntry<bool> shows(stage.WizardShows, true);
#if defined(__cpp_exceptions)
  try {
    host.ShowModal();
  } catch (const SilentAbort&) {
    throw;
  } catch (const std::exception& e) {
    ReportFailure(FailureMessage(e.what()));
    return false;
  }
#else
  host.ShowModal();
#endif
  return true;
}

// The folder /D= names, or an empty optional (after reporting why) when it
// is one the install-folder page would refuse.
bool AcceptInstallFolder(const RunSwitches& switches, std::string& folder) {
  std::optional<std::string> gbk = Utf8ToGbk(switches.InstallFolder);
  std::string problem = gbk ? InstallFolderProblem(*gbk) : "文件夹名称中含有系统无法使用的字符";
  if (problem.empty()) {
    folder = *gbk;
    return true;
  }
  ReportFailure("/D=" + (gbk ? *gbk : std::string()) + ": " + problem);
  return false;
}

// The log's first lines: which setup, how it was started, on what Windows,
// with which rights.
void LogRunHeader(const OSVERSIONINFOA& version, bool versionRead) {
  RunFacts facts;
  facts.Program = "Setup " ANZ_VERSION;
  facts.Path = WideToGbk(ModulePathWide());
  facts.CommandLine = WideToGbk(GetCommandLineW());
  if (versionRead) {
    facts.WindowsMajor = version.dwMajorVersion;
    facts.WindowsMinor = version.dwMinorVersion;
    facts.WindowsBuild = version.dwBuildNumber;
    facts.ServicePack = version.szCSDVersion;
    facts.Elevated = version.dwMajorVersion >= 6 ? ProcessIsElevated() : -1;
  }
  for (const std::string& line : RunHeaderLines(facts)) LogAction(line);
}

// Once the configuration is read, before anything is extracted or shown:
// the log asked for without a name is named after the product, and the
// product's lock is taken (one run of a product at a time). Returns 0 to go
// on, or the exit code the run ends with.
int OnProductKnown(const TCompileInfo& config, const RunSwitches& switches) {
  MessageCaption = config.GetProductName();
  unsigned long error = 0;
  if (LogLinesHeld() && !OpenNumberedInstallLog(MessageCaption, error)) {
    ReportFailure(WithSystemError("cannot create the log file in the temporary folder", error));
    return kExitFailure;
  }
  // For whom it installs; a per-user package from elsewhere that holds what
  // needs the machine is refused before anything is installed.
  InstallScope scope;
  std::string problem = ChooseInstallScope(ScopeSetting(config), switches.AllUsers, switches.CurrentUser, scope);
  if (problem.empty() && scope == InstallScope::User) problem = UserScopeProblems(config);
  if (!problem.empty()) {
    ReportFailure(FailureMessage(problem));
    return kExitFailure;
  }
  SetPerUserInstall(scope == InstallScope::User);
  if (TakeRunLock(config.ProductGuid(), MessageCaption,
                  PerUserInstall() ? RunLockScope::User : RunLockScope::Machine)) {
    MessageCaption.clear();  // a failure while the package loads has a message without caption, as before
    return 0;
  }
  if (!gUnattended) ShowWarning(AnotherRunMessage(MessageCaption));
  return kExitAnotherRun;
}

// The log /LOG asks for, with its header; false (reported) when it cannot
// be created.
bool OpenAskedLog(const RunSwitches& switches) {
  if (switches.HasLogFile && switches.LogFile.empty()) {
    const std::string program = FileNameOf(WideToGbk(ModulePathWide()));
    HoldLogLines(program.substr(0, program.rfind('.')), "Setup");
  } else if (switches.HasLogFile) {
    unsigned long error = 0;
    if (!OpenInstallLog(Utf8ToWide(switches.LogFile), error)) {
      ReportFailure(WithSystemError("cannot create the log file " + WideToGbk(Utf8ToWide(switches.LogFile)), error));
      return false;
    }
  }
  OSVERSIONINFOA version;
  const bool versionRead = ReadOSVersion(version);
  LogRunHeader(version, versionRead);
  return true;
}

// Before loading: whether the package installs for the current user here
// (its scope setting and the switches), which needs no elevation and no
// elevated copy. A package that cannot be read ends the run here with its
// error, as loading it would.
bool PeeksPerUser(const RunSwitches& switches) {
  const TCustomInstallWizard reader;
  InstallScope scope;
  StageEntry<const RunSwitches*> peeking(stage.Peeking, &switches);
  const std::string setting = reader.PeekSetting(setting::kCompile, setting::kInstallScope);
  return ChooseInstallScope(setting, switches.AllUsers, switches.CurrentUser, scope).empty() &&
         scope == InstallScope::User;
}

// Steps 5 to 15 of the main routine, once the wizard exists and this process
// is the one that installs. Returns the exit code.
int LoadAndInstall(TInstallWizard& wizard, const RunSwitches& switches, const std::string& installFolder) {
  // Pictures are decoded through OLE, and the document view may host the
  // system's HTML view: the first of them starts it, and it ends here.
  struct Ole {
    ~Ole() { EndOle(); }
  } ole;
  // Freed in reverse order: the background window first, then the loading
  // window, both before the wizard object.
  TfrmLoading loading(wizard, wizard.Language());
  LoadingCallbacks callbacks{wizard, loading, switches.Unattended()};
  LogAction("package: " + Paths().ExePath);
  int stopCode = 0;
  wizard.SetConfigCheck([&] {
    stopCode = OnProductKnown(wizard.CompileInfo(), switches);
    return stopCode == 0;
  });
  wizard.LoadPackage([&] { callbacks.OnChooseLanguage(); }, [&] { callbacks.OnShowLoading(); },
                     [&] { callbacks.OnCloseLoading(); });
  if (stopCode != 0) return stopCode;
  wizard.RecoverKilledRun();
  TfrmBackground background(wizard.CompileInfo());
  MessageCaption = wizard.CompileInfo().GetProductName();
  LogAction("package opened: " + MessageCaption + " " + wizard.CompileInfo().GetProductVersion() +
            ", language " + wizard.Language().LanguageName());
  if (switches.HasInstallFolder) wizard.Parms().InstallFolder = installFolder;
  if (!wizard.Parms().MessageBefore.empty()) ShowInfo(wizard.Parms().MessageBefore);
  if (!switches.Unattended() && !wizard.CompileInfo().GetBackgroundImage().empty()) background.Show();
  if (wizard.PackageMarker() == 0) {
    LogAction("the package holds nothing to install");
    return kExitDone;
  }
  const TCompileInfo& config = wizard.CompileInfo();
  for (const std::string& line : ProductHeaderLines({config.GetProductName(), config.GetProductVersion(),
                                                     config.ProductGuid(), PerUserInstall() ? "user" : "machine",
                                                     wizard.Parms().InstallFolder}))
    LogAction(line);
  if (switches.Passive || (!switches.Silent && wizard.HasWizardPages())) {
    if (!RunWizard(wizard, switches.Passive)) return kExitFailure;
  } else {
    wizard.RunInstall();
  }
  RunOutcome outcome;
  outcome.Completed = wizard.InstallCompleted();
  outcome.Cut = QuitRequested();
  if (!outcome.Completed) LogAction("the installation was not completed");
  if (!outcome.Completed || QuitRequested()) return ExitCodeOf(outcome);
  RunEndActions(wizard, switches, outcome);
  return ExitCodeOf(outcome);
}

// /? : the switches in a message box.
int ShowSwitchHelp() {
  ShowInfo(SwitchHelpText());
  return kExitDone;
}

}  // namespace

bool NeedsElevationRelaunch(bool versionRead, unsigned long majorVersion, const RunSwitches& switches) {
  return versionRead && majorVersion >= 6 && AsksForElevationRelaunch(switches);
}

void ReportFailure(const std::string& text) {
  LogAction("error: " + text);
  if (!gUnattended) ShowWarning(text);
}

std::string FailureMessage(const std::string& detail) {
  return "安装程序遇到错误，安装未能完成。\n\n" + detail;
}

void RunEndActions(TInstallWizard& wizard, const RunSwitches& switches, RunOutcome& outcome) {
  const TINSTALL_PROCESS_PARMS& parms = wizard.Parms();
  const bool watched = !switches.Unattended();
  if (parms.RunApplication && watched) OpenFile(EndActionTarget(wizard, "启动应用程序"));
  if (parms.OpenReadme && watched) OpenFile(EndActionTarget(wizard, "启动Readme文件"));
  if (parms.SetHomePage) {
    SetStartPage(EndActionTarget(wizard, "设置默认主页"));
    LogAction("browser start page set");
  }
  if (!parms.MessageAfter.empty() && watched) ShowInfo(parms.MessageAfter);
  if (!parms.WebLinkAfter.empty() && watched) OpenDocument(parms.WebLinkAfter);
  outcome.RestartPending = wizard.RestartPending();
  if (parms.RebootAfter) {
    if (switches.NoRestart) {
      LogAction("restart configured, left to the caller (/NORESTART)");
      outcome.RestartPending = true;
    } else if (RebootSystem()) {
      LogAction("restart started");
      outcome.RestartStarted = true;
    } else {
      LogAction(WithSystemError("the restart could not be started", GetLastError()));
      outcome.RestartPending = true;
    }
  }
}

int RunSetup(RunSwitches switches) {
  OSVERSIONINFOA version;
  bool versionRead = ReadOSVersion(version);
  if (switches.Help) return ShowSwitchHelp();
  // The child may start in another folder (an elevated one in the system
  // folder): a relative log path is made whole here.
  if (!switches.LogFile.empty()) switches.LogFile = WideToUtf8(FullPathOf(Utf8ToWide(switches.LogFile)));
  gUnattended = switches.Unattended();
  if (gUnattended) SetCurrentPrompt(&gUnattendedPrompt);
  Paths().ExePath = ModulePath();
  Paths().ExeFolder = FolderOf(Paths().ExePath) + "\\";
  if (NeedsElevationRelaunch(versionRead, version.dwMajorVersion, switches) && !PeeksPerUser(switches)) {
    std::uint32_t code = 0;
    unsigned long error = 0;
    const RelaunchResult result = RelaunchSelfAndWait(Utf8ToWide(RelaunchParameters(switches)), code, error);
    return RelaunchExitCode(result, code);
  }
  if (!OpenAskedLog(switches)) return kExitFailure;
  std::string installFolder;
  if (switches.HasInstallFolder && !AcceptInstallFolder(switches, installFolder)) return kExitFailure;

  auto wizard = std::make_unique<TInstallWizard>();
  StageEntry<std::unique_ptr<TInstallWizard>*> owner(stage.Wizard, &wizard);
  if (wizard->HasMediaPackage() && !wizard->ReadMediaFolder()) {
    // The copy writes the log: this process lets go of the file.
    LogAction("media: the copy in the temporary folder installs");
    SetPerUserInstall(PeeksPerUser(switches));
    CloseInstallLog();
    // Installed for the current user, the copy is made and started here,
    // without elevation.
    return wizard->RelaunchFromTemp(Utf8ToWide(PassedOnSwitches(switches)),
                                    switches.Relaunched || ProcessIsElevated() || PerUserInstall());
  }
  StageEntry<bool> loading(stage.Loading, true);
#if defined(__cpp_exceptions)
  try {
    return LoadAndInstall(*wizard, switches, installFolder);
  } catch (const SilentAbort&) {
    throw;
  } catch (const std::exception& e) {
    // The wizard is freed first: the music stops and the helper libraries
    // are unloaded, so that their temporary files can be deleted at exit.
    wizard.reset();
    ReportFailure(FailureMessage(e.what()));
    return kExitFailure;
  }
#else
  return LoadAndInstall(*wizard, switches, installFolder);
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
  // A package too damaged to read before the relaunch: its error goes to
  // the log that was asked for all the same.
  if (stage.Peeking) OpenAskedLog(*stage.Peeking);
  StopFormHandlers();
  OutputFile::CloseAll();
  DiscardUnfinishedFile();
  // The run's changes are undone before anyone is told.
  const std::string notUndone = RollBackInstallJournal();
  if (error.Silent()) {
    LogAction(std::string("cancelled: ") + error.what());
    ReleaseWizard();
  } else if (stage.WizardShows) {
    ReportFailure(FailureMessage(error.what()) + notUndone);
    ReleaseWizard();
  } else {
    if (stage.Loading) EnumThreadWindows(GetCurrentThreadId(), HideWindow, 0);
    ReleaseWizard();
    ReportFailure((stage.Loading ? FailureMessage(error.what()) : std::string(error.what())) + notUndone);
  }
  DeleteWhatTheRunLeaves();
  const int code = error.Silent() ? kExitCancelled : kExitFailure;
  EndInstallLog(code);
  ExitProcess(static_cast<UINT>(code));
}
#endif

}  // namespace anz
