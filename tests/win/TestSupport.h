// Helpers shared by the Windows tests: a recording prompt and a temporary folder.
#pragma once

#include <string>
#include <vector>

#include "platform/Prompts.h"

namespace anz {

// Records every message. Questions are answered from a script (yes when the
// script is empty); information and warnings are simply acknowledged.
class RecordingPrompt : public Prompt {
 public:
  struct Message {
    PromptKind Kind;
    std::string Caption;
    std::string Text;
  };
  std::vector<Message> Shown;
  std::vector<bool> Answers;

  bool Show(PromptKind kind, const std::string& caption, const std::string& text) override {
    Shown.push_back({kind, caption, text});
    if (kind != PromptKind::Question || Answers.empty()) return true;
    bool answer = Answers.front();
    Answers.erase(Answers.begin());
    return answer;
  }
};

class ScopedPrompt {
 public:
  explicit ScopedPrompt(Prompt* prompt) { SetCurrentPrompt(prompt); }
  ~ScopedPrompt() { SetCurrentPrompt(nullptr); }
};

// The whole content of a file; empty when it cannot be read.
std::string FileContent(const std::string& path);

// A fresh folder below the temporary folder, removed with its content.
// Removes a folder and everything below it, if there.
void DeleteFolderTree(const std::string& path);

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The short (8.3) form of an existing path; empty when it has none.
std::wstring ShortPath(const std::wstring& path);

// A symbolic link made the way a user's program can make one, removed (the
// link, never what it points to) when this goes: CreateSymbolicLinkW where
// the system makes one; under Wine, which only says it made one, a Linux
// symbolic link, which Wine shows as a reparse point as Windows shows a
// junction, but only when it leads to a folder (one to a file looks like
// the file itself). Made() is false when neither can be made here.
// Makes a new folder that everyone may change: allowed to everyone in its
// access list, and, under Wine, which reports rights from the Unix mode,
// of mode 0777.
bool MakeFolderEveryoneMayChange(const std::wstring& folder);

class ScopedSymbolicLink {
 public:
  ScopedSymbolicLink(const std::wstring& link, const std::wstring& target, bool folder);
  ~ScopedSymbolicLink();
  ScopedSymbolicLink(const ScopedSymbolicLink&) = delete;
  ScopedSymbolicLink& operator=(const ScopedSymbolicLink&) = delete;
  bool Made() const { return made_; }

 private:
  std::wstring link_;
  bool folder_;
  bool made_ = false;
  bool linux_ = false;  // made as a Linux symbolic link
};

// Moves one of the user's shell folders (a value of HKCU\...\Explorer\User
// Shell Folders such as "Desktop") to a new folder C:\users\Jörg-<guid>\<value
// name>, whose name has no GBK form, for as long as it lives.
class ScopedUnicodeShellFolder {
 public:
  explicit ScopedUnicodeShellFolder(const wchar_t* valueName);
  ~ScopedUnicodeShellFolder();
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring name_, root_, path_;
  // The value before, in "User Shell Folders" and in "Shell Folders" (where
  // the shell writes what it found); not there: empty.
  std::wstring saved_[2];
  bool had_[2] = {};
};

}  // namespace anz
