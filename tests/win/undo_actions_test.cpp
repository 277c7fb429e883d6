// The undo steps on real files and registry keys under Wine, one case per
// kind of change, each from the state the change left to the state before it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/AdminFolder.h"
#include "base/File.h"
#include "platform/Files.h"
#include "platform/RunJournalFile.h"
#include "text/Encoding.h"
#include "win/RegistryProbe.h"
#include "win/TestSupport.h"

namespace anz {
namespace {

const char kKey[] = "Software\\AnzUndoActionsTest";

UndoStep Step(UndoKind kind, const std::string& path, const std::string& other = "") {
  UndoStep step;
  step.Kind = kind;
  step.Record.Path = path;
  step.Record.Other = other;
  return step;
}

std::string Text(const std::string& path) {
  std::string bytes;
  return TryReadFileBytes(path, bytes) ? bytes : "<missing>";
}

// Faults: a replaced file not put back (or its backup left), a new file
// not deleted, a file that was there before the run deleted as if new, a
// folder holding a file removed, a step on something gone reported as failed.
TEST(UndoActions, FilesAndFolders) {
  TempFolder dir;
  const std::string base = dir.Path();
  ASSERT_TRUE(TryWriteFileBytes(base + "\\core.dll", "new copy"));
  ASSERT_TRUE(TryWriteFileBytes(base + "\\~b.bak", "old copy"));
  ASSERT_TRUE(TryWriteFileBytes(base + "\\new.txt", "written by the run"));
  ASSERT_TRUE(TryWriteFileBytes(base + "\\mine.txt", "the user's, older than the run"));
  ASSERT_TRUE(CreateFolderChain(base + "\\empty"));
  ASSERT_TRUE(CreateFolderChain(base + "\\full"));
  ASSERT_TRUE(TryWriteFileBytes(base + "\\full\\x.txt", "x"));
  const std::uint64_t now = FileTimeNow();
  const std::uint64_t hourAgo = now - 36000000000ull;

  WinUndoActions actions;
  struct Case {
    const char* name;
    UndoStep step;
    StepOutcome expected;
  };
  UndoStep newFile = Step(UndoKind::RemoveFile, base + "\\new.txt");
  newFile.Since = hourAgo;
  UndoStep notOurs = Step(UndoKind::RemoveFile, base + "\\mine.txt");
  notOurs.Since = now + 36000000000ull;  // the run began after the file last changed
  const Case cases[] = {
      {"replaced file", Step(UndoKind::RestoreFile, base + "\\core.dll", base + "\\~b.bak"), StepOutcome::Done},
      {"backup already gone", Step(UndoKind::RestoreFile, base + "\\core.dll", base + "\\~gone.bak"),
       StepOutcome::Missing},
      {"new file", newFile, StepOutcome::Done},
      {"a file unchanged since before the run", notOurs, StepOutcome::Missing},
      {"empty new folder", Step(UndoKind::RemoveFolder, base + "\\empty"), StepOutcome::Done},
      {"new folder holding a file", Step(UndoKind::RemoveFolder, base + "\\full"), StepOutcome::NotEmpty},
      {"folder already gone", Step(UndoKind::RemoveFolder, base + "\\nowhere"), StepOutcome::Missing},
  };
  for (const Case& c : cases) EXPECT_EQ(actions.Apply(c.step), c.expected) << c.name;
  EXPECT_EQ(Text(base + "\\core.dll"), "old copy");
  EXPECT_FALSE(PathExists(base + "\\~b.bak"));
  EXPECT_FALSE(PathExists(base + "\\new.txt"));
  EXPECT_EQ(Text(base + "\\mine.txt"), "the user's, older than the run");
  EXPECT_FALSE(PathExists(base + "\\empty"));
  EXPECT_TRUE(PathExists(base + "\\full\\x.txt"));
}

// An elevated run (every run under Wine) puts a backup back, or deletes it,
// only when no folder on the way is a link: the install folder is one users
// may change, and a junction swapped in there would lead the move or the
// delete to another file (here one of an administrator's). Faults: the
// backup moved over a file behind the link, a file behind the link deleted,
// the plain folder's step refused as well.
TEST(UndoActions, ABackupIsActedOnOnlyThroughFoldersThatAreNoLinks) {
  TempFolder dir;
  const std::string base = dir.Path();
  const std::string admin = base + "\\administrator", plain = base + "\\plain", linked = base + "\\app";
  for (const std::string& folder : {admin, plain}) ASSERT_TRUE(CreateFolderChain(folder));
  ASSERT_TRUE(TryWriteFileBytes(admin + "\\system.dll", "the administrator's"));
  ASSERT_TRUE(TryWriteFileBytes(admin + "\\~old.bak", "the administrator's backup name"));
  ASSERT_TRUE(TryWriteFileBytes(plain + "\\~b.bak", "old copy"));
  ASSERT_TRUE(TryWriteFileBytes(plain + "\\~c.bak", "old copy of another"));
  const ScopedSymbolicLink link(GbkToWide(linked), GbkToWide(admin), true);
  if (!link.Made()) GTEST_SKIP() << "no symbolic link can be made here";

  WinUndoActions actions;
  struct Case {
    const char* name;
    UndoStep step;
    StepOutcome expected;
  };
  const Case cases[] = {
      {"a backup put back over a file behind a linked folder",
       Step(UndoKind::RestoreFile, linked + "\\system.dll", plain + "\\~b.bak"), StepOutcome::Failed},
      {"a backup taken from behind a linked folder",
       Step(UndoKind::RestoreFile, plain + "\\core.dll", linked + "\\~old.bak"), StepOutcome::Failed},
      {"a backup deleted behind a linked folder", Step(UndoKind::DeleteBackup, "", linked + "\\~old.bak"),
       StepOutcome::Failed},
      {"a backup put back through plain folders", Step(UndoKind::RestoreFile, plain + "\\core.dll", plain + "\\~c.bak"),
       StepOutcome::Done},
  };
  for (const Case& c : cases) EXPECT_EQ(actions.Apply(c.step), c.expected) << c.name;
  EXPECT_EQ(Text(admin + "\\system.dll"), "the administrator's");
  EXPECT_EQ(Text(admin + "\\~old.bak"), "the administrator's backup name");
  EXPECT_EQ(Text(plain + "\\~b.bak"), "old copy") << "a refused backup must stay for another try";
  EXPECT_EQ(Text(plain + "\\core.dll"), "old copy of another");
}

// Faults: a value that existed deleted instead of restored, or restored with
// another type; a new value left; a key made by the run left, or one that
// still holds a value of someone else removed.
TEST(UndoActions, RegistryValuesAndKeys) {
  ScopedTestKey cleanup(HKEY_CURRENT_USER, kKey);
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, GbkToWide(std::string(kKey) + "\\New").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, GbkToWide(kKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t text[] = L"2.0";
    RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegSetValueExW(key, L"Added", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(key);
  }
  UndoStep restore = Step(UndoKind::RestoreValue, kKey, "Version");
  restore.Record.Number = REG_DWORD;
  restore.Record.Data = std::string("\x07\x00\x00\x00", 4);
  UndoStep keyWithValue = Step(UndoKind::RemoveKey, kKey);
  WinUndoActions actions;
  EXPECT_EQ(actions.Apply(restore), StepOutcome::Done);
  EXPECT_EQ(actions.Apply(Step(UndoKind::DeleteValue, kKey, "Added")), StepOutcome::Done);
  EXPECT_EQ(actions.Apply(Step(UndoKind::DeleteValue, kKey, "Added")), StepOutcome::Missing);
  EXPECT_EQ(actions.Apply(Step(UndoKind::RemoveKey, std::string(kKey) + "\\New")), StepOutcome::Done);
  EXPECT_EQ(actions.Apply(keyWithValue), StepOutcome::NotEmpty);

  const auto version = QueryValue(HKEY_CURRENT_USER, kKey, "Version");
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->Type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(version->Dword(), 7u);
  EXPECT_FALSE(QueryValue(HKEY_CURRENT_USER, kKey, "Added").has_value());
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::string(kKey) + "\\New"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kKey));
}

// Fault: a replaced file held open by another program reported as put
// back, or as failed, when it can only come back at the next restart.
TEST(UndoActions, AFileInUseComesBackAtTheRestart) {
  TempFolder dir;
  ScopedPendingRenames pending;
  const std::string target = dir.Path() + "\\held.dll";
  ASSERT_TRUE(TryWriteFileBytes(target, "new copy"));
  ASSERT_TRUE(TryWriteFileBytes(dir.Path() + "\\~held.bak", "old copy"));
  HANDLE held = CreateFileW(GbkToWide(target).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  WinUndoActions actions;
  EXPECT_EQ(actions.Apply(Step(UndoKind::RestoreFile, target, dir.Path() + "\\~held.bak")), StepOutcome::Scheduled);
  CloseHandle(held);
  EXPECT_NE(ScopedPendingRenames::Listed().find("held.bak"), std::string::npos);
  EXPECT_EQ(Text(target), "new copy");
}

// At the restart nothing is held: an elevated run (every run under Wine)
// leaves a move there only for a folder users cannot change, or a junction
// made there in the meantime would lead the old copy anywhere. Fault: a
// file in use in a folder everyone may change scheduled all the same.
TEST(UndoActions, AFileInUseInAFolderUsersMayChangeWaitsForNoRestart) {
  TempFolder dir;
  ScopedPendingRenames pending;
  const std::wstring open = GbkToWide(dir.Path() + "\\everyone");
  ASSERT_TRUE(MakeFolderEveryoneMayChange(open));
  const std::string folder = WideToGbk(open);
  ASSERT_NE(FolderPathDistrust(open), "") << "the folder is meant to be one everyone may change";
  const std::string target = folder + "\\held.dll";
  ASSERT_TRUE(TryWriteFileBytes(target, "new copy"));
  ASSERT_TRUE(TryWriteFileBytes(folder + "\\~held.bak", "old copy"));
  HANDLE held = CreateFileW(GbkToWide(target).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  WinUndoActions actions;
  EXPECT_EQ(actions.Apply(Step(UndoKind::RestoreFile, target, folder + "\\~held.bak")), StepOutcome::Failed);
  CloseHandle(held);
  EXPECT_EQ(ScopedPendingRenames::Listed().find("held.bak"), std::string::npos);
  EXPECT_EQ(Text(folder + "\\~held.bak"), "old copy") << "the backup must stay for another try";
}

}  // namespace
}  // namespace anz
