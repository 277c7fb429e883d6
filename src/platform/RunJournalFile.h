// The run journal on disk: written record by record while a run changes the
// system, undone from the file when the run fails or was killed, and the
// Windows side of the undo plan.
#pragma once

#include <windows.h>

#include <string>

#include "uninstall/UndoPlan.h"

namespace anz {

// The journal of a product's run, named after the product identifier so
// that the next run of the same product finds it: in the administrators'
// folder when the process is elevated (base/AdminFolder.h), where nobody
// else can write or swap it, otherwise in the user's temporary folder.
// Empty, with the reason in `problem`, when there is no such folder.
std::string JournalPathFor(const std::string& productGuid, std::string& problem);
// A journal of the product in the user's temporary folder, which an
// elevated run never carries out: anyone could have written it. Empty when
// the process is not elevated or there is none.
std::string UntrustedJournalPathFor(const std::string& productGuid);

class JournalFile {
 public:
  JournalFile() = default;
  ~JournalFile() { Close(); }
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  // Creates the journal and writes its header. The file stays open without
  // sharing for writing, so that a second run of the product cannot take it
  // for a killed one. False, with the system's error, when it cannot be made.
  bool Create(const std::string& path, const JournalHeader& header, unsigned long& error);
  // One record, at once: a process killed after this call loses nothing.
  // Refused (ERROR_FILE_TOO_LARGE) past the size a reader accepts.
  bool Append(const JournalRecord& record, unsigned long& error);
  // Down to the disk, for a power cut; a disk round trip, so at step ends only.
  void Flush();
  void Close();
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  const std::string& Path() const { return path_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::string path_;
  std::uint64_t bytes_ = 0;
  std::size_t records_ = 0;
};

enum class RollBackResult {
  NoJournal,     // nothing to do
  OtherProduct,  // a journal under that name, of another product: left alone
  InUse,         // a run of the product is going on now
  Unreadable,    // could not be read, is no journal or is too long: set aside
  Done,          // undone (or, for a committed run, its backups deleted) and deleted
};

// Undoes the journal at `path` when it belongs to `productGuid`, then
// deletes it. `log` gets a line per step. A journal that cannot be read
// (damaged, or longer than a run writes) is renamed aside, so that it
// stops no later run, and logged. The journal of this process's
// own run (`ownRun`) leaves its temporary files to the process's end.
RollBackResult RollBackJournal(const std::string& path, const std::string& productGuid, UndoReport& report,
                               void (*log)(const std::string& line), bool ownRun = false);

// The steps on the real file system and registry.
class WinUndoActions : public UndoActions {
 public:
  explicit WinUndoActions(bool ownRun = false) : ownRun_(ownRun) {}
  StepOutcome Apply(const UndoStep& step) override;
  unsigned long LastError() const override { return error_; }

 private:
  StepOutcome Carry(const UndoStep& step);
  unsigned long error_ = 0;
  bool ownRun_;
};

// The current time as a Windows file time (100 ns since 1601, UTC).
std::uint64_t FileTimeNow();

}  // namespace anz
