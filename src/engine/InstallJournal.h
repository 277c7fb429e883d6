// The journal of the installation run going on in this process: every step
// of the engine that changes the system calls one of these before the
// change. Without a run going on (the tests of single steps, the end actions
// after the run) each of them does nothing. A record that cannot be written
// raises FileError: a change that could not be undone is not made.
#pragma once

#include <windows.h>

#include <string>

namespace anz {

// Starts the journal of a run of the product; raises when it cannot be
// made (another run of the product holds it).
void BeginInstallJournal(const std::string& productGuid);
bool InstallJournalActive();

// The run ended well: the journal says so, then the backups of replaced
// files and the journal are deleted. What cannot be deleted now goes at the
// next restart.
void CommitInstallJournal();
// Undoes the run from its journal, newest change first, each step logged,
// and deletes the journal. Returns what the user must be told beyond the
// error itself: empty when everything was undone.
std::string RollBackInstallJournal();
// A killed run of the product, found at the start: undone and deleted.
// True when a step waits for the next restart.
bool RecoverKilledRun(const std::string& productGuid);

void JournalFolderCreated(const std::string& path);
void JournalFileCreated(const std::string& path);
// The change the last record announced for `path` was not made.
void JournalDropped(const std::string& path);
// Moves an existing file aside, to `backup` beside it (on its own volume,
// whatever mount points lie between), and records it first. False, with
// the system's error, when the file could not be moved (in use); the
// record is then dropped.
bool JournalMoveAside(const std::string& path, std::string& backup, unsigned long& error);
// An existing file at `path` moved aside (or, without a journal, deleted).
void SetAsideOldFile(const std::string& path);
// Before a new file is written at `path`: SetAsideOldFile, then the new
// file recorded.
void PrepareNewFile(const std::string& path);
// The levels of `subkey` below `root` that do not exist yet, outermost first.
void JournalKeyLevels(HKEY root, const std::string& subkey);
// A value about to be written: what it held before, or that it was absent.
void JournalValue(HKEY root, const std::string& subkey, const std::string& name);
// A program unregistered (registered = false) or registered: a COM server
// (service = false) or a self-installing service.
void JournalRegistration(const std::string& path, bool service, bool registered);
// The attributes of a file or folder, when the run is about to make it plain.
void JournalAttributes(const std::string& path);
// The attributes and last-write time of a file the final pass stamps.
void JournalStamps(const std::string& path);
// Something that runs and cannot be undone; named in the log if the run fails.
void JournalNote(const std::string& text);

}  // namespace anz
