/*
 * Turns a decoded journal into an ordered list of undo steps and carries that list out through an
 * UndoActions object. BuildUndoPlan picks one of two plans: deleting the backups of a committed
 * run, or reversing any other run from its newest change back. RunUndoPlan hands the steps over
 * one at a time and sorts their outcomes into a report, worded by DescribeUndoStep. Each step
 * holds its own copy of the record, so a plan does not depend on the journal staying alive.
 */
#include "uninstall/UndoPlan.h"

namespace anz {
namespace {

UndoKind UndoOf(const JournalRecord& record) {
  switch (record.Kind) {
    case JournalKind::FolderCreated: return UndoKind::RemoveFolder;
    case JournalKind::FileCreated: return UndoKind::RemoveFile;
    case JournalKind::FileReplaced: return UndoKind::RestoreFile;
    case JournalKind::ValueSet: return record.Existed ? UndoKind::RestoreValue : UndoKind::DeleteValue;
    case JournalKind::KeyCreated: return UndoKind::RemoveKey;
    case JournalKind::Unregistered: return UndoKind::Register;
    case JournalKind::Registered: return UndoKind::Unregister;
    case JournalKind::Attributes: return UndoKind::SetAttributes;
    case JournalKind::TempFile: return UndoKind::RemoveTempFile;
    // NotUndone ends here. Dropped and Committed would too, but BuildUndoPlan lets neither get
    // this far.
    default: return UndoKind::Note;
  }
}

std::string KeyText(const JournalRecord& record) {
  return std::string(RegistryRootName(record.Root)) + "\\" + record.Path;
}

}  // namespace

bool IsCommitted(const Journal& journal) {
  for (const JournalRecord& record : journal.Records)
    if (record.Kind == JournalKind::Committed) return true;
  return false;
}

std::vector<UndoStep> BuildUndoPlan(const Journal& journal) {
  std::vector<UndoStep> steps;
  if (IsCommitted(journal)) {
    for (const JournalRecord& record : journal.Records)
      if (record.Kind == JournalKind::FileReplaced) steps.push_back({UndoKind::DeleteBackup, record, 0});
    return steps;
  }
  std::vector<const JournalRecord*> made;
  for (const JournalRecord& record : journal.Records) {
    if (record.Kind == JournalKind::Dropped) {
      // Dropped cancels only the entry kept last, and only when the paths agree: FileCreated a,
      // FileCreated b, Dropped b leaves just a. Without this the plan would undo a change that was
      // never made.
      if (!made.empty() && made.back()->Path == record.Path) made.pop_back();
    } else {
      made.push_back(&record);
    }
  }
  // Later changes can rest on earlier ones: a folder made first and a file put in it second must
  // be undone file first, or the folder would still hold something when its turn comes.
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    steps.push_back({UndoOf(**it), **it, journal.Header.StartTime});
  return steps;
}

UndoReport RunUndoPlan(const std::vector<UndoStep>& plan, UndoActions& actions,
                       void (*log)(const std::string& line)) {
  UndoReport report;
  for (const UndoStep& step : plan) {
    const std::string what = DescribeUndoStep(step);
    if (step.Kind == UndoKind::Note) {
      report.NotUndone.push_back(step.Record.Path);
      if (log) log("cannot be undone: " + step.Record.Path);
      continue;
    }
    const StepOutcome outcome = actions.Apply(step);
    const char* word = "";
    // Missing and NotEmpty reach only the log; the report lists neither.
    switch (outcome) {
      case StepOutcome::Done: word = "undone: "; report.Done.push_back(what); break;
      case StepOutcome::Missing: word = "nothing to undo: "; break;
      case StepOutcome::NotEmpty: word = "kept (not empty): "; break;
      case StepOutcome::Scheduled: word = "undone at the next start (in use): "; report.Scheduled.push_back(what); break;
      case StepOutcome::Failed: word = "could not be undone: "; report.Failed.push_back(what); break;
    }
    // The code is fetched before anything is logged, and 0 (unknown) leaves the suffix out.
    const unsigned long error = outcome == StepOutcome::Failed ? actions.LastError() : 0;
    if (log) log(word + what + (error ? " (system error " + std::to_string(error) + ")" : std::string()));
  }
  return report;
}

std::string DescribeUndoStep(const UndoStep& step) {
  const JournalRecord& r = step.Record;
  switch (step.Kind) {
    case UndoKind::RemoveFile: return "delete the new file " + r.Path;
    case UndoKind::RestoreFile: return "put back the file " + r.Path + " from " + r.Other;
    case UndoKind::RemoveFolder: return "remove the new folder " + r.Path;
    case UndoKind::RestoreValue: return "restore the value " + KeyText(r) + " [" + r.Other + "]";
    case UndoKind::DeleteValue: return "delete the new value " + KeyText(r) + " [" + r.Other + "]";
    case UndoKind::RemoveKey: return "remove the new key " + KeyText(r);
    case UndoKind::Register: return "register again " + r.Path;
    case UndoKind::Unregister: return "unregister " + r.Path;
    case UndoKind::SetAttributes: return "restore the attributes of " + r.Path;
    case UndoKind::Note: return r.Path;
    case UndoKind::DeleteBackup: return "delete the replaced file's backup " + r.Other;
    case UndoKind::RemoveTempFile: return "delete the temporary file " + r.Path;
  }
  return r.Path;
}

}  // namespace anz
