// The removal steps on the real file system and registry.
#pragma once

#include <windows.h>

#include "uninstall/RemovalPlan.h"

namespace anz {

class ProgressWindow;

// Put before the item the progress window names; and its text once every
// item is done, while the program file goes and the result is told.
inline constexpr const char* kRemovingWord = "正在删除：";
inline constexpr const char* kFinishingWords = "正在完成卸载……";

class WinRemovalActions : public RemovalActions {
 public:
  // Called before the program's own file is removed, with whether a step
  // so far was scheduled for the restart or failed: the copy in the
  // temporary folder lets the program it was started from end there, then
  // waits for it.
  using BeforeProgram = void (*)(void* context, bool scheduled, bool failed);

  // `window` may be null (a silent run).
  WinRemovalActions(ProgressWindow* window, BeforeProgram beforeProgram, void* context)
      : window_(window), beforeProgram_(beforeProgram), context_(context) {}

  // The copy in the temporary folder moves the program file it was started
  // from to `aside` (a running program may be renamed within its volume):
  // the folders that held it are then removed, and every outcome known,
  // before that program ends with the exit code.
  void MoveProgramAside(const std::wstring& aside) { aside_ = aside; }
  bool MovedAside() const { return movedAside_; }

  StepOutcome Apply(const RemovalStep& step) override;
  bool ScheduleFolder(const std::string& path) override;
  void Progress(std::size_t done, std::size_t total, const RemovalStep* next) override;

 private:
  StepOutcome Remove(const RemovalStep& step);
  StepOutcome RemoveProgram(const RemovalStep& step);

  ProgressWindow* window_;
  BeforeProgram beforeProgram_;
  void* context_;
  bool scheduled_ = false;
  bool failed_ = false;
  std::wstring aside_;
  bool movedAside_ = false;
};

// Removes one file: a read-only one too; a file in use (or one that
// cannot be removed for lack of rights while it exists) is scheduled for
// the next restart. `attempts` tries, 100 ms apart, before scheduling.
StepOutcome RemoveFileNow(const std::string& path, int attempts = 1);

// Removes a folder when it is empty.
StepOutcome RemoveEmptyFolder(const std::string& path);

}  // namespace anz
