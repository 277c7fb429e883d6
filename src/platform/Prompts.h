// Message boxes. Everything that speaks to the user goes through one Prompt
// object, so that tests can put a double in its place that records the
// message and returns a scripted answer.
#pragma once

#include <string>

namespace anz {

enum class PromptKind { Info, Warning, Question };

class Prompt {
 public:
  virtual ~Prompt() = default;
  // Returns true for OK or Yes.
  virtual bool Show(PromptKind kind, const std::string& caption, const std::string& text) = 0;
  // A file held open by another program: false skips it after the busy
  // message; true writes it beside its target and replaces the target at
  // the next start, without a message (nobody is there to close the
  // program that holds it).
  virtual bool ScheduleBusyFiles() const { return false; }
};

// The real message boxes: modal, owned by the active window.
class MessageBoxPrompt : public Prompt {
 public:
  bool Show(PromptKind kind, const std::string& caption, const std::string& text) override;
};

// For a run nobody watches (/S, /P): no window; each message goes to the
// install log, a question is answered No (nothing changes), and a busy file
// is scheduled for the next start.
class UnattendedPrompt : public Prompt {
 public:
  bool Show(PromptKind kind, const std::string& caption, const std::string& text) override;
  bool ScheduleBusyFiles() const override { return true; }
};

// The process-wide prompt (a MessageBoxPrompt unless a test replaced it) and
// the caption every message box carries.
Prompt& CurrentPrompt();
void SetCurrentPrompt(Prompt* prompt);  // nullptr restores the message boxes
extern std::string MessageCaption;

void ShowInfo(const std::string& text);
void ShowWarning(const std::string& text);
bool AskYesNo(const std::string& text);

}  // namespace anz
