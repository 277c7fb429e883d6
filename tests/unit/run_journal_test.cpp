// The run journal and the plan that undoes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uninstall/RunJournal.h"
#include "uninstall/UndoPlan.h"

namespace anz {
namespace {

using Bytes = std::vector<std::uint8_t>;

const JournalHeader kHeader{"{11111111-2222-3333-4444-555555555555}", 0x01DB000012345678ull};

JournalRecord Rec(JournalKind kind, std::string path, std::string other = "") {
  JournalRecord r;
  r.Kind = kind;
  r.Path = std::move(path);
  r.Other = std::move(other);
  return r;
}

// One record of every kind, as an upgrade over an older version writes them.
std::vector<JournalRecord> EveryKind() {
  JournalRecord oldValue = Rec(JournalKind::ValueSet, "Software\\Demo", "Version");
  oldValue.Root = RegistryRoot::LocalMachine;
  oldValue.Existed = true;
  oldValue.Number = 1;  // REG_SZ
  oldValue.Data = std::string("1\0.\0" "0\0\0\0", 8);
  JournalRecord newValue = Rec(JournalKind::ValueSet, "Software\\Demo", "");
  JournalRecord key = Rec(JournalKind::KeyCreated, "Software\\Demo\\Sub");
  key.Root = RegistryRoot::ClassesRoot;
  JournalRecord service = Rec(JournalKind::Unregistered, "C:\\App\\svc.exe");
  service.Number = 1;
  JournalRecord attributes = Rec(JournalKind::Attributes, "C:\\App\\ro.txt");
  attributes.Number = 0x21;
  JournalRecord tempFolder = Rec(JournalKind::TempFile, "C:\\Temp\\anz-1");
  tempFolder.Number = 1;
  return {tempFolder,
          Rec(JournalKind::TempFile, "C:\\Temp\\anz-1\\unpack.dll"),
          Rec(JournalKind::NotUndone, "component program ran: C:\\Temp\\vc.exe"),
          service,
          attributes,
          Rec(JournalKind::FolderCreated, "C:\\App"),
          Rec(JournalKind::FileCreated, "C:\\App\\new.dll"),
          Rec(JournalKind::FileReplaced, "C:\\App\\core.dll", "C:\\App\\~B1.bak"),
          key,
          oldValue,
          newValue,
          Rec(JournalKind::Registered, "C:\\App\\new.dll")};
}

Bytes Write(const JournalHeader& header, const std::vector<JournalRecord>& records) {
  Bytes bytes = EncodeJournalHeader(header);
  for (const JournalRecord& r : records) {
    Bytes one = EncodeJournalRecord(r);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

// Fault: a field written and not read back (or read in another order).
TEST(RunJournal, EveryKindReadsBackAsWritten) {
  const Bytes bytes = Write(kHeader, EveryKind());
  Journal journal;
  ASSERT_TRUE(DecodeJournal(bytes.data(), bytes.size(), journal));
  EXPECT_EQ(journal.Header.ProductGuid, kHeader.ProductGuid);
  EXPECT_EQ(journal.Header.StartTime, kHeader.StartTime);
  EXPECT_FALSE(journal.Torn);
  const std::vector<JournalRecord> expected = EveryKind();
  ASSERT_EQ(journal.Records.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(journal.Records[i], expected[i]) << "record " << i;
}

// Fault: the header's layout drifting from the format (written without the writer).
TEST(RunJournal, HeaderBytesAreTheFormat) {
  const Bytes bytes = EncodeJournalHeader({"AB", 0x0102030405060708ull});
  const Bytes expected = {'A', 'N', 'Z', 'J', 1, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 2, 0, 0, 0, 'A', 'B'};
  EXPECT_EQ(bytes, expected);
  Journal journal;
  ASSERT_TRUE(DecodeJournal(expected.data(), expected.size(), journal));
  EXPECT_EQ(journal.Header.ProductGuid, "AB");
  EXPECT_TRUE(journal.Records.empty());
}

// Fault: a torn or damaged last record read as a change that was made, or
// one bad record taking the whole journal (and the undoing of what the
// records before it describe) with it.
TEST(RunJournal, ADamagedEndKeepsTheWholeRecordsBeforeIt) {
  const std::vector<JournalRecord> records = EveryKind();
  const Bytes whole = Write(kHeader, records);
  const std::size_t last = EncodeJournalRecord(records.back()).size();
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes cutInHead(whole.begin(), whole.end() - static_cast<long>(last) + 3);
  Bytes cutInPayload(whole.begin(), whole.end() - 1);
  Bytes zeroed = whole;  // a power cut: the file grew, its last bytes never landed
  std::fill(zeroed.end() - 24, zeroed.end(), 0);
  Bytes hugeLength = whole;  // a length far past the file: refused before any allocation
  const std::size_t at = whole.size() - last;
  hugeLength[at + 3] = 0x7F;
  Bytes badKind = whole;
  badKind[at + 8] = 99;
  // Length and check right, but a byte after the data field: a record of
  // another layout, never read as this one. The check (FNV-1a of the
  // payload) is computed here, without the writer.
  Bytes trailing(whole.begin(), whole.begin() + static_cast<long>(at));
  {
    Bytes payload(whole.begin() + static_cast<long>(at) + 8, whole.end());
    payload.push_back(0);
    std::uint32_t check = 2166136261u;
    for (std::uint8_t byte : payload) check = (check ^ byte) * 16777619u;
    for (std::uint64_t value : {std::uint64_t(payload.size()), std::uint64_t(check)})
      for (int i = 0; i < 4; ++i) trailing.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    trailing.insert(trailing.end(), payload.begin(), payload.end());
  }
  const Case cases[] = {{"cut in the record's head", cutInHead},
                        {"cut in the payload", cutInPayload},
                        {"zeroed tail", zeroed},
                        {"huge length", hugeLength},
                        {"unknown kind", badKind},
                        {"bytes after the data field", trailing}};
  for (const Case& c : cases) {
    Journal journal;
    ASSERT_TRUE(DecodeJournal(c.bytes.data(), c.bytes.size(), journal)) << c.name;
    EXPECT_TRUE(journal.Torn) << c.name;
    ASSERT_EQ(journal.Records.size(), records.size() - 1) << c.name;
    EXPECT_EQ(journal.Records.back(), records[records.size() - 2]) << c.name;
  }
}

// Fault: any file taken for a journal, or a journal of another format version.
TEST(RunJournal, NotAJournalIsRefused) {
  const Bytes whole = Write(kHeader, {});
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes otherMagic = whole;
  otherMagic[0] = 'X';
  Bytes otherVersion = whole;
  otherVersion[4] = 2;
  Bytes guidCut(whole.begin(), whole.end() - 1);
  const Case cases[] = {{"empty", {}},
                        {"other magic", otherMagic},
                        {"other version", otherVersion},
                        {"identifier cut short", guidCut},
                        {"header only half there", Bytes(whole.begin(), whole.begin() + 10)}};
  for (const Case& c : cases) {
    Journal journal;
    EXPECT_FALSE(DecodeJournal(c.bytes.data(), c.bytes.size(), journal)) << c.name;
  }
}

// Fault: a planted journal of any size decoded whole (a gigabyte of tiny
// records took fourteen of memory), or a run's own journal at the limit
// refused.
TEST(RunJournal, ALongerJournalThanARunWritesIsRefusedUndecoded) {
  const Bytes header = EncodeJournalHeader(kHeader);
  const Bytes one = EncodeJournalRecord(Rec(JournalKind::FolderCreated, "C:\\A"));
  struct Case {
    const char* name;
    std::size_t records;
    std::size_t padding;  // bytes of a torn tail after the records
    bool accepted;
  };
  const std::size_t fitting = (kMaxJournalBytes - header.size()) / one.size();
  const Case cases[] = {
      {"the most records a run writes", kMaxJournalRecords, 0, true},
      {"one record more than a run writes", kMaxJournalRecords + 1, 0, false},
      {"a torn tail that keeps it within the size", 10, kMaxJournalBytes - header.size() - 10 * one.size(), true},
      {"one byte past the size", 10, kMaxJournalBytes - header.size() - 10 * one.size() + 1, false},
  };
  ASSERT_GT(fitting, kMaxJournalRecords) << "the record case needs records that fit within the size";
  for (const Case& c : cases) {
    Bytes bytes = header;
    bytes.reserve(header.size() + c.records * one.size() + c.padding);
    for (std::size_t i = 0; i < c.records; ++i) bytes.insert(bytes.end(), one.begin(), one.end());
    bytes.resize(bytes.size() + c.padding, 0xFF);
    Journal journal;
    EXPECT_EQ(DecodeJournal(bytes.data(), bytes.size(), journal), c.accepted) << c.name;
    if (c.accepted) EXPECT_EQ(journal.Records.size(), c.records) << c.name;
    else EXPECT_TRUE(journal.Records.empty()) << c.name << ": a refused journal keeps records";
  }
}

TEST(RunJournal, FileNameKeepsOnlyPlainCharacters) {
  EXPECT_EQ(JournalFileName("{11111111-2222-3333-4444-555555555555}"),
            "anz-run-{11111111-2222-3333-4444-555555555555}.jnl");
  EXPECT_EQ(JournalFileName("..\\a b:\xD1\xDD"), "anz-run-___a_b___.jnl");
  EXPECT_EQ(JournalFileName(""), "anz-run-.jnl");
}

Journal Of(std::vector<JournalRecord> records) { return {kHeader, std::move(records), false}; }

std::vector<std::string> Kinds(const std::vector<UndoStep>& plan) {
  static const char* const kNames[] = {"delete",     "restore",   "rmdir",      "set-value",
                                       "del-value",  "del-key",   "register",   "unregister",
                                       "attributes", "note",      "del-backup", "temp"};
  std::vector<std::string> out;
  for (const UndoStep& step : plan)
    out.push_back(std::string(kNames[static_cast<int>(step.Kind)]) + " " + step.Record.Path);
  return out;
}

// Fault: undoing in recording order (a folder removed before the file in
// it, a value restored before its key goes), a value that existed deleted
// instead of restored, the guard's time lost.
TEST(UndoPlan, EachRecordIsUndoneNewestFirst) {
  const std::vector<UndoStep> plan = BuildUndoPlan(Of(EveryKind()));
  const std::vector<std::string> expected = {
      "unregister C:\\App\\new.dll",
      "del-value Software\\Demo",
      "set-value Software\\Demo",
      "del-key Software\\Demo\\Sub",
      "restore C:\\App\\core.dll",
      "delete C:\\App\\new.dll",
      "rmdir C:\\App",
      "attributes C:\\App\\ro.txt",
      "register C:\\App\\svc.exe",
      "note component program ran: C:\\Temp\\vc.exe",
      "temp C:\\Temp\\anz-1\\unpack.dll",
      "temp C:\\Temp\\anz-1",
  };
  EXPECT_EQ(Kinds(plan), expected);
  ASSERT_EQ(plan.size(), expected.size());
  EXPECT_EQ(plan[4].Record.Other, "C:\\App\\~B1.bak");
  EXPECT_EQ(plan[5].Since, kHeader.StartTime);
  EXPECT_EQ(plan[2].Record.Data.size(), 8u);
  EXPECT_EQ(plan[8].Record.Number, 1u);
}

// Fault: a change announced and then not made (the name was taken) undone
// all the same: the user's own file would be deleted.
TEST(UndoPlan, ADroppedChangeIsNotUndone) {
  const std::vector<UndoStep> plan = BuildUndoPlan(Of({Rec(JournalKind::FileCreated, "C:\\App\\a.txt"),
                                                       Rec(JournalKind::FileCreated, "C:\\App\\mine.txt"),
                                                       Rec(JournalKind::Dropped, "C:\\App\\mine.txt"),
                                                       Rec(JournalKind::FileCreated, "C:\\App\\b.txt")}));
  EXPECT_EQ(Kinds(plan), (std::vector<std::string>{"delete C:\\App\\b.txt", "delete C:\\App\\a.txt"}));
  // A Dropped naming another path takes nothing away.
  const std::vector<UndoStep> other = BuildUndoPlan(
      Of({Rec(JournalKind::FileCreated, "C:\\App\\a.txt"), Rec(JournalKind::Dropped, "C:\\App\\x.txt")}));
  EXPECT_EQ(Kinds(other), (std::vector<std::string>{"delete C:\\App\\a.txt"}));
}

// Fault: a committed run undone (the installation taken away after it
// succeeded), or its backups left behind.
TEST(UndoPlan, ACommittedRunOnlyLosesItsBackups) {
  std::vector<JournalRecord> records = EveryKind();
  records.push_back(Rec(JournalKind::FileReplaced, "C:\\App\\b.dll", "C:\\App\\~B2.bak"));
  records.push_back(Rec(JournalKind::Committed, ""));
  const std::vector<UndoStep> plan = BuildUndoPlan(Of(records));
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].Kind, UndoKind::DeleteBackup);
  EXPECT_EQ(plan[0].Record.Other, "C:\\App\\~B1.bak");
  EXPECT_EQ(plan[1].Record.Other, "C:\\App\\~B2.bak");
  EXPECT_TRUE(BuildUndoPlan(Of({Rec(JournalKind::Committed, "")})).empty());
}

// Fault: a run that got nowhere producing steps.
TEST(UndoPlan, ARunThatGotNowhereHasNothingToUndo) {
  EXPECT_TRUE(BuildUndoPlan(Of({})).empty());
  const Bytes torn = [] {
    Bytes b = Write(kHeader, {Rec(JournalKind::FileCreated, "C:\\a")});
    b.pop_back();
    return b;
  }();
  Journal journal;
  ASSERT_TRUE(DecodeJournal(torn.data(), torn.size(), journal));
  EXPECT_TRUE(BuildUndoPlan(journal).empty());
}

class ScriptedActions : public UndoActions {
 public:
  std::vector<StepOutcome> Outcomes;
  std::vector<std::string> Applied;
  StepOutcome Apply(const UndoStep& step) override {
    Applied.push_back(step.Record.Path);
    StepOutcome outcome = Outcomes.empty() ? StepOutcome::Done : Outcomes.front();
    if (!Outcomes.empty()) Outcomes.erase(Outcomes.begin());
    return outcome;
  }
};

std::vector<std::string> gLines;
void Collect(const std::string& line) { gLines.push_back(line); }

// Fault: a failed step stopping the rest, a note handed to the actions, a
// failure or a step left for the restart not reported.
TEST(UndoPlan, RunGoesOnPastFailuresAndReportsEach) {
  const std::vector<UndoStep> plan = BuildUndoPlan(
      Of({Rec(JournalKind::NotUndone, "registry script imported: C:\\App\\x.reg"),
          Rec(JournalKind::FolderCreated, "C:\\App"), Rec(JournalKind::FileCreated, "C:\\App\\a.dll"),
          Rec(JournalKind::FileReplaced, "C:\\App\\b.dll", "C:\\App\\~b.bak"),
          Rec(JournalKind::FileCreated, "C:\\App\\c.dll")}));
  ScriptedActions actions;
  actions.Outcomes = {StepOutcome::Failed, StepOutcome::Scheduled, StepOutcome::Missing, StepOutcome::NotEmpty};
  gLines.clear();
  const UndoReport report = RunUndoPlan(plan, actions, Collect);
  EXPECT_EQ(actions.Applied,
            (std::vector<std::string>{"C:\\App\\c.dll", "C:\\App\\b.dll", "C:\\App\\a.dll", "C:\\App"}));
  EXPECT_EQ(report.Failed, (TextList{"delete the new file C:\\App\\c.dll"}));
  EXPECT_EQ(report.Scheduled, (TextList{"put back the file C:\\App\\b.dll from C:\\App\\~b.bak"}));
  EXPECT_TRUE(report.RestartNeeded());
  EXPECT_TRUE(report.Done.empty());
  EXPECT_EQ(report.NotUndone, (TextList{"registry script imported: C:\\App\\x.reg"}));
  const std::vector<std::string> lines = {
      "could not be undone: delete the new file C:\\App\\c.dll",
      "undone at the next start (in use): put back the file C:\\App\\b.dll from C:\\App\\~b.bak",
      "nothing to undo: delete the new file C:\\App\\a.dll",
      "kept (not empty): remove the new folder C:\\App",
      "cannot be undone: registry script imported: C:\\App\\x.reg",
  };
  EXPECT_EQ(gLines, lines);
}

}  // namespace
}  // namespace anz
