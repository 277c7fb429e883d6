// The journal of an installation run: one record for each change, written
// before the change is made, so that a run that fails, or a process that is
// killed, can be undone from it. Reader and writer side by side.
//
// The file: "ANZJ", a version (uint32), the run's start time (uint64, a
// Windows file time), the product identifier (uint32 length, bytes); then
// the records, each a uint32 payload length, a uint32 check of the payload
// (FNV-1a) and the payload. A record cut short or whose check fails ends the
// journal: it is the last one of a process killed while writing it, and its
// change was never made.
//
// Portable: no Win32 and no exceptions (the uninstaller reads it too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uninstall/RemovalPlan.h"

namespace anz {

enum class JournalKind : std::uint8_t {
  FolderCreated = 1,  // Path: a folder the run made
  FileCreated = 2,    // Path: a file the run creates where nothing was
  FileReplaced = 3,   // Path: an existing file, Other: where it was moved aside
  ValueSet = 4,       // Root, Path (subkey), Other (value name, "" the default);
                      // Existed, Number (type) and Data: what the value held before
  KeyCreated = 5,     // Root, Path: a key the run made
  Unregistered = 6,   // Path: a program the run unregistered; Number 0 COM server, 1 service
  Registered = 7,     // the same, registered by the run
  Attributes = 8,     // Path: a file or folder whose attributes (Number) the run changed;
                      // Data, when 8 bytes: its last-write time too (a Windows file time)
  NotUndone = 9,      // Path: a text naming what ran and cannot be undone
  Dropped = 10,       // Path: the change the record before announced was not made
  Committed = 11,     // the run ended well: only the backups remain to be deleted
  TempFile = 12,      // Path: a file (Number 0) or folder (1) of the run's own temporary folder
};

struct JournalRecord {
  JournalKind Kind = JournalKind::NotUndone;
  std::string Path;
  std::string Other;
  RegistryRoot Root = RegistryRoot::CurrentUser;
  bool Existed = false;
  std::uint32_t Number = 0;
  std::string Data;

  bool operator==(const JournalRecord&) const = default;
};

struct JournalHeader {
  std::string ProductGuid;
  std::uint64_t StartTime = 0;  // 100 ns units since 1601, UTC
};

struct Journal {
  JournalHeader Header;
  std::vector<JournalRecord> Records;
  bool Torn = false;  // the bytes after the last whole record were dropped
};

// The most a journal may hold: a run writes no more (its next change fails
// instead), and a reader refuses a longer one without decoding it, so that
// a journal can never cost more memory than these allow. 32 MiB is some
// 250,000 files with long paths.
inline constexpr std::uint64_t kMaxJournalBytes = std::uint64_t(32) << 20;
inline constexpr std::size_t kMaxJournalRecords = 500000;

std::vector<std::uint8_t> EncodeJournalHeader(const JournalHeader& header);
std::vector<std::uint8_t> EncodeJournalRecord(const JournalRecord& record);

// False when the bytes do not begin with a whole journal header, or hold
// more than kMaxJournalBytes or kMaxJournalRecords. Records are read up to
// the first one that is cut short or damaged.
bool DecodeJournal(const std::uint8_t* data, std::size_t size, Journal& journal);

// The journal's file name for a product: "anz-run-" and the identifier with
// every character other than letters, digits, "-", "{" and "}" as "_".
std::string JournalFileName(const std::string& productGuid);

}  // namespace anz
