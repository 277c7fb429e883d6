/*
 * Sends each message, with the shared caption, to the current prompt: message boxes at first, or
 * whatever object replaced them. Only a question's answer reaches the caller.
 */
#include "platform/Prompts.h"

#include <windows.h>

#include "platform/InstallLog.h"
#include "text/Encoding.h"

namespace anz {

std::string MessageCaption;

namespace {
MessageBoxPrompt gMessageBoxes;
Prompt* gPrompt = &gMessageBoxes;
}  // namespace

bool MessageBoxPrompt::Show(PromptKind kind, const std::string& caption, const std::string& text) {
  UINT style = MB_OK | MB_ICONINFORMATION;
  if (kind == PromptKind::Warning) style = MB_OK | MB_ICONWARNING;
  if (kind == PromptKind::Question) style = MB_YESNO | MB_ICONQUESTION;
  int answer = MessageBoxW(GetActiveWindow(), GbkToWide(text).c_str(), GbkToWide(caption).c_str(), style);
  // A question is true only for Yes, so a box that could not be shown (0) counts as No.
  return kind == PromptKind::Question ? answer == IDYES : true;
}

bool UnattendedPrompt::Show(PromptKind kind, const std::string&, const std::string& text) {
  const char* what = kind == PromptKind::Warning ? "warning: " : kind == PromptKind::Question ? "question, answered no: " : "message: ";
  LogAction(what + text);
  // A question gives false, the same as No in a message box; other kinds give true.
  return kind != PromptKind::Question;
}

Prompt& CurrentPrompt() { return *gPrompt; }
// The pointer is kept, not owned: the object must outlive its time as current prompt.
void SetCurrentPrompt(Prompt* prompt) { gPrompt = prompt ? prompt : &gMessageBoxes; }

void ShowInfo(const std::string& text) { gPrompt->Show(PromptKind::Info, MessageCaption, text); }
void ShowWarning(const std::string& text) { gPrompt->Show(PromptKind::Warning, MessageCaption, text); }
bool AskYesNo(const std::string& text) { return gPrompt->Show(PromptKind::Question, MessageCaption, text); }

}  // namespace anz
