// The one object start-up creates: the package reader plus the installation
// engine. It owns the configuration (through the reader), the install
// parameters, the uninstall recorder and the language pack.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/InstallParms.h"
#include "engine/UnsLib.h"
#include "engine/VirtualFolder.h"
#include "lang/CompileInfoLanguage.h"
#include "lang/LanguagePack.h"
#include "package/CustomInstallWizard.h"

namespace anz {

// Shown (after the quoted path) when a target is held open by another program.
inline constexpr const char* kFileBusyMessage = "文件被其它的程序占用，安装程序将跳过此文件，进行后续的安装。";
// Shown after each miss of a volume of the media.
inline constexpr const char* kInsertDiscMessage = "请插入下一张光盘！";
// How many times a missing volume is looked for, with a prompt after each miss.
inline constexpr int kVolumeLookups = 3;

// Closes and deletes the product file being written, if any: for a program
// that ends on an error without unwinding, which would leave it behind.
void DiscardUnfinishedFile();

class TInstallWizard : public TCustomInstallWizard {
 public:
  TInstallWizard();
  ~TInstallWizard() override;  // deletes the ResumeFile

  // Copies the executable and the media's "_setup.dat" into the run's own
  // folder, writes the ResumeFile beside the copy and returns the copy's
  // path; raises FileError when a copy fails or is incomplete.
  std::string CopyMediaToRunFolder();
  // Starts the copy CopyMediaToRunFolder made (never one that failed) with
  // `switches`. Returns the exit code this process ends with: the copy's.
  // From Windows 6 on the copy is started elevated, so it is made only by
  // an `elevated` process (or one relaunched for it with "-1"), in a folder
  // that only administrators can write: any other starts the program on
  // the media elevated with "-1" and `switches` instead.
  int RelaunchFromTemp(const std::wstring& switches, bool elevated);
  // Starts `path` (elevated from Windows 6 on) and waits for it, returning
  // its exit code.
  int OpenOrRunElevated(const std::string& path, const std::wstring& parameters);

  // True when the configuration marks at least one wizard page.
  bool HasWizardPages() const;

  // The installation run. An error inside it propagates after the package
  // stream is closed; InstallCompleted then stays false and no uninstaller
  // is written.
  void RunInstall();
  bool InstallCompleted() const { return installCompleted_; }
  // A file of this run waits for the next start to replace the one in use,
  // or a killed run's undoing does.
  bool RestartPending() const { return restartPending_; }
  // Undoes a run of this product that was killed, before anything else.
  void RecoverKilledRun();

  // Steps of the run, public so that the wizard pages and tests can reach
  // them.
  void ResolveTargets();
  void CopyFiles(std::unique_ptr<ByteSource>& packageStream);
  void EnsureFolder(const TCOMPILE_FILE_DATA& item);
  // True when the file cannot be opened (or, when absent, created) for
  // exclusive writing. An existing file is never changed by the test.
  static bool IsFileLocked(const std::string& path);

  void RunComponents(std::uint8_t timing);
  static bool ComponentNeeded(const TCOMPILE_COMPONENT_DATA& component);
  static void ExecuteAndWait(const std::string& file, const std::string& parameters);
  void PrepareOverwrite();
  void UnregisterExisting();
  void FinishFileItems();
  static void RequestQuit();

  TINSTALL_PROCESS_PARMS& Parms() { return parms_; }
  const TINSTALL_PROCESS_PARMS& Parms() const { return parms_; }
  TUnsLib& UnsLib() { return unsLib_; }
  LanguagePack& Language() { return languagePack_; }
  const OSVERSIONINFOA& OsVersion() const { return osVersion_; }
  // The environment the symbolic folders resolve against (the system's
  // unless a test supplies its own; it must outlive the wizard).
  void SetFolderEnvironment(const FolderEnvironment* environment) { environment_ = environment; }
  const FolderEnvironment& Environment() const;

 protected:
  void ChooseLanguage(const Callback& onChooseLanguage) override;
  void AfterPackageClosed() override;

 private:
  // Writes one file to a temporary name in its folder and moves it over the
  // target when complete (part of CopyFiles). False when the target was busy
  // (the message was shown and its size counted as done) or a volume stayed
  // missing; the target is then untouched either way.
  bool ExtractFileItem(const TCOMPILE_FILE_DATA& item, std::unique_ptr<ByteSource>& packageStream);
  std::unique_ptr<ByteSource> OpenInstallStream() const;
  void SkipBusyFile(const TCOMPILE_FILE_DATA& item);
  bool CopyFromVolumes(ChunkIndex::Range chunks, OutputFile& target, std::unique_ptr<ByteSource>& packageStream);
  void CopyFromPackage(ChunkIndex::Range chunks, OutputFile& target, const ByteSource& packageStream);
  void RunAfterCopy(const TCOMPILE_FILE_DATA& item, bool stampedWhenCopied);
  void RunAfterRestart(const TCOMPILE_FILE_DATA& item);
  void RunJournaledSteps();
  void Unregister(const TCOMPILE_FILE_DATA& item);

  OSVERSIONINFOA osVersion_{};
  TINSTALL_PROCESS_PARMS parms_;
  TUnsLib unsLib_;
  CompileInfoLanguageSettings languageSettings_;
  LanguagePack languagePack_;
  const FolderEnvironment* environment_ = nullptr;
  bool installCompleted_ = false;
  bool restartPending_ = false;
  // Fixed for one copy run, so that no file costs a look for them: whether
  // the files come from media volumes, and the last target folder known to
  // exist.
  bool fromMedia_ = false;
  std::string knownFolder_;
  // Per file item (bytes, not std::vector<bool>, whose bit code Setup.exe
  // would carry): written in this run and already given its attributes and
  // time, which the final pass then skips.
  std::vector<std::uint8_t> stampedWhenCopied_;
  // Per file item: written beside a target in use and scheduled to replace
  // it at the next start; until then nothing acts on the old copy.
  std::vector<std::uint8_t> scheduledForRestart_;
};

}  // namespace anz
