// What undoes an installation run, worked out from its journal alone, and
// the run of that plan over an actions object (the real file system and
// registry in the programs, a fake in the tests). Portable, no exceptions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uninstall/RemovalPlan.h"
#include "uninstall/RunJournal.h"

namespace anz {

enum class UndoKind : std::uint8_t {
  RemoveFile,     // a file the run created, only when it was made since the run began
  RestoreFile,    // the backup (Other) moved back over Path
  RemoveFolder,   // a folder the run made, only when empty
  RestoreValue,   // the value's old type (Number) and data put back
  DeleteValue,    // a value that did not exist before the run
  RemoveKey,      // a key the run made, only when it holds nothing
  Register,       // a program the run unregistered, registered again
  Unregister,     // a program the run registered, unregistered
  SetAttributes,  // the attributes (Number) a file or folder had
  Note,           // something that ran and stays: nothing to do but say so
  DeleteBackup,   // after a commit: the old file moved aside (Other) is deleted
  RemoveTempFile, // a file or folder (Number 1) of the run's temporary folder
};

struct UndoStep {
  UndoKind Kind = UndoKind::Note;
  JournalRecord Record;  // the change it undoes
  std::uint64_t Since = 0;  // DeleteFile: the run's start time (the guard)

  bool operator==(const UndoStep&) const = default;
};

// A journal that was committed gives only its backups to delete, in
// journal order (its temporary files are its own run's to delete). Any other gives the undoing of every record, the newest
// first; a record followed by Dropped is left out, and so is everything
// after a torn end (those changes were never made).
std::vector<UndoStep> BuildUndoPlan(const Journal& journal);
bool IsCommitted(const Journal& journal);

class UndoActions {
 public:
  virtual ~UndoActions() = default;
  virtual StepOutcome Apply(const UndoStep& step) = 0;
  // The system's error code of the last step that failed, 0 when unknown.
  virtual unsigned long LastError() const { return 0; }
};

struct UndoReport {
  TextList Done;       // each step that changed something, as DescribeUndoStep tells it
  TextList Scheduled;  // finished at the next restart
  TextList Failed;     // could not be undone, with the system's reason
  TextList NotUndone;  // what ran and stays (components, scripts imported)

  bool RestartNeeded() const { return !Scheduled.empty(); }
};

// Runs every step in order; a step that fails is reported and the rest goes
// on. `log` receives one line per step.
UndoReport RunUndoPlan(const std::vector<UndoStep>& plan, UndoActions& actions,
                       void (*log)(const std::string& line));

// "restore the file C:\...", "delete the value HKEY_...\Key [Name]", ...
std::string DescribeUndoStep(const UndoStep& step);

}  // namespace anz
