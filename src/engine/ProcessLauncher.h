// Everything the installation run starts: programs it waits for (component
// programs, Windows Installer packages), command lines it does not wait for
// (regsvr32, self-installing services) and files it opens or runs. One
// replaceable object, so that tests can record the command lines instead of
// running them.
#pragma once

#include <string>

namespace anz {

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts `file` through the shell (default verb, working folder = its
  // folder) and waits for it, keeping the windows alive; stops waiting when
  // a quit was requested. A program that cannot be started is skipped.
  virtual void ExecuteAndWait(const std::string& file, const std::string& parameters) = 0;
  // Starts `program` (a full path, never searched for) with `arguments`,
  // normal window, without waiting.
  virtual void StartProgram(const std::string& program, const std::string& arguments) = 0;
  // Before Windows 6: shell "Open"; from Windows 6 on: run elevated and
  // wait. A refused elevation skips the file.
  virtual void OpenOrRunElevated(const std::string& path, unsigned long osMajorVersion) = 0;
};

// The real thing.
class ShellProcessLauncher : public ProcessLauncher {
 public:
  void ExecuteAndWait(const std::string& file, const std::string& parameters) override;
  void StartProgram(const std::string& program, const std::string& arguments) override;
  void OpenOrRunElevated(const std::string& path, unsigned long osMajorVersion) override;
};

// The process-wide launcher (a ShellProcessLauncher unless replaced).
ProcessLauncher& CurrentLauncher();
void SetCurrentLauncher(ProcessLauncher* launcher);  // nullptr restores the real one

// The application's own termination request (the same as closing it): it
// takes effect when start-up next gets control; waits for started programs
// end early once it is made.
void RequestQuit();
bool QuitRequested();
void ClearQuitRequest();

}  // namespace anz
