// Paths another user may have prepared: the log named by /LOG= and the new
// folders an elevated run keeps its own files in.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <set>
#include <string>
#include <vector>

#include "base/AdminFolder.h"
#include "base/File.h"
#include "base/LogHeader.h"
#include "base/NewFolder.h"
#include "platform/InstallLog.h"
#include "text/Encoding.h"
#include "win/TestSupport.h"

namespace anz {
namespace {

std::wstring Wide(const std::string& gbk) { return GbkToWide(gbk); }

// A folder that already has the name, planted or left over, is never taken
// for the run's own, whichever rights it is to get.
TEST(NewFolder, OnlyANewFolderIsMade) {
  TempFolder temp;
  for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "own rights" : "inherited rights");
    const std::wstring folder = Wide(temp.Path()) + (own ? L"\\own" : L"\\inherited");
    ASSERT_TRUE(MakeNewFolder(folder.c_str(), own)) << GetLastError();
    EXPECT_EQ(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_FALSE(MakeNewFolder(folder.c_str(), own)) << "an existing folder was taken as new";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  }
  ASSERT_TRUE(TryWriteFileBytes(temp.Path() + "\\a file", "x"));
  const std::wstring file = Wide(temp.Path()) + L"\\a file";
  EXPECT_FALSE(MakeNewFolder(file.c_str(), true)) << "a file's name was taken for a new folder";
}

// The rights an elevated run's folder is created with, as Windows reads
// them (Wine shows a folder's rights made up from its Unix mode, so the
// folder itself cannot show them here): a DACL that inherits nothing from
// the shared temporary folder and allows full control to administrators
// and SYSTEM only, passed on to every file and folder below.
TEST(NewFolder, AnElevatedRunsFolderIsWritableByAdministratorsAndSystemOnly) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kElevatedFolderRights, SDDL_REVISION_1,
                                                                   &descriptor, nullptr));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the temporary folder's rights would be inherited";
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present && dacl) << "no DACL: everyone may do everything";
  ASSERT_EQ(dacl->AceCount, 2);
  const WELL_KNOWN_SID_TYPE expected[] = {WinBuiltinAdministratorsSid, WinLocalSystemSid};
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
    EXPECT_EQ(allowed->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
    EXPECT_EQ(allowed->Mask, DWORD(FILE_ALL_ACCESS)) << i;
    EXPECT_TRUE(IsWellKnownSid(&allowed->SidStart, expected[i])) << "entry " << i << " is for someone else";
  }
  PSID owner = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
  EXPECT_TRUE(owner && IsWellKnownSid(owner, WinBuiltinAdministratorsSid))
      << "the folder would be owned by whoever made it, which policy may make the account itself";
  // What the run makes is what it trusts when it checks the folder again.
  FolderFacts facts;
  ASSERT_TRUE(ReadDescriptorFacts(descriptor, facts));
  EXPECT_EQ(FolderDistrust(facts), "");
  LocalFree(descriptor);
}

// The log of an elevated run may be named inside a folder another user
// controls: a link there must not lead the run into truncating a file the
// user could not write, and a second name of a file is no plain file.
TEST(InstallLog, ALinkOrASecondNameIsRefusedAndLeftAsItIs) {
  TempFolder temp;
  const std::string victim = temp.Path() + "\\victim.txt";
  ASSERT_TRUE(TryWriteFileBytes(victim, "precious"));
  const std::string hardLink = temp.Path() + "\\hard.log";
  const std::string symbolicLink = temp.Path() + "\\symbolic.log";
  const bool hardMade = CreateHardLinkW(Wide(hardLink).c_str(), Wide(victim).c_str(), nullptr) != FALSE;
  const ScopedSymbolicLink symbolic(Wide(symbolicLink), Wide(victim), false);
  const bool symbolicMade = symbolic.Made();
  const std::string plain = temp.Path() + "\\plain.log";
  ASSERT_TRUE(TryWriteFileBytes(plain, "an old log"));
  const struct {
    const char* name;
    std::string path;
    bool made;
    bool opens;
    unsigned long refusal;  // the error when refused; 0: whatever Windows says
  } cases[] = {
      {"new file", temp.Path() + "\\new.log", true, true, 0},
      {"plain file of the same name", plain, true, true, 0},
      {"hard link to another file", hardLink, hardMade, false, ERROR_CANT_ACCESS_FILE},
      {"symbolic link to another file", symbolicLink, symbolicMade, false, ERROR_CANT_ACCESS_FILE},
      {"folder", temp.Path(), true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.made) {
      std::printf("[ SKIPPED  ] %s: this system could not make one\n", c.name);
      continue;
    }
    unsigned long error = 0;
    const bool opened = OpenInstallLog(Wide(c.path), error);
    EXPECT_EQ(opened, c.opens) << "error " << error;
    if (opened) {
      LogAction("line");
      EndInstallLog(0);
      const std::string content = FileContent(c.path);
      EXPECT_NE(content.find("line"), std::string::npos);
      EXPECT_EQ(content.find("an old log"), std::string::npos) << "the old content was kept";
    } else {
      EXPECT_NE(error, 0ul);
      if (c.refusal) {
        EXPECT_EQ(error, c.refusal);
      }
    }
    EXPECT_EQ(FileContent(victim), "precious") << "the file behind the link was changed";
  }
}

// What a folder holds, by name (GBK), "." and ".." left out.
std::set<std::string> FolderEntries(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(WideToGbk(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// TMP (which the temporary folder comes from first) pointed elsewhere for
// as long as this lives.
class ScopedTmp {
 public:
  explicit ScopedTmp(const std::string& folder) {
    wchar_t saved[MAX_PATH + 1] = {};
    had_ = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1) != 0;
    saved_ = saved;
    SetEnvironmentVariableW(L"TMP", Wide(folder + "\\").c_str());
  }
  ~ScopedTmp() { SetEnvironmentVariableW(L"TMP", had_ ? saved_.c_str() : nullptr); }

 private:
  std::wstring saved_;
  bool had_ = false;
};

// An elevated run's log named in folders the user controls: a junction or
// link anywhere on the way (under Wine a Linux symbolic link stands in for
// one) would lead the run into an administrator's folder, to empty a file
// there or to leave a new one. Each such path is refused as a log that
// cannot be opened is, and nothing behind the link changes; plain paths,
// however they are written, open as before.
TEST(InstallLog, ALinkAnywhereOnTheWayIsRefusedWhenElevated) {
  if (!ProcessIsElevated()) GTEST_SKIP() << "an unelevated run may go wherever its user can";
  TempFolder temp;
  const std::string admin = temp.Path() + "\\admin", user = temp.Path() + "\\user";
  for (const std::string& folder : {admin, admin + "\\logs", user, user + "\\plain", user + "\\plain\\nested"})
    ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr)) << folder;
  const std::string adminLog = admin + "\\logs\\setup.log", adminNotes = admin + "\\notes.txt";
  const std::string adminNew = admin + "\\logs\\new.log";
  ASSERT_TRUE(TryWriteFileBytes(adminLog, "precious log"));
  ASSERT_TRUE(TryWriteFileBytes(adminNotes, "precious notes"));
  ASSERT_TRUE(TryWriteFileBytes(user + "\\a file", "x"));
  const ScopedSymbolicLink logs(Wide(user + "\\logs"), Wide(admin + "\\logs"), true);
  const ScopedSymbolicLink up(Wide(user + "\\up"), Wide(admin), true);
  const ScopedSymbolicLink notes(Wide(user + "\\notes.log"), Wide(adminNotes), false);
  auto slashed = [](std::wstring path) {
    for (wchar_t& c : path)
      if (c == L'\\') c = L'/';
    return path;
  };
  const std::wstring verbatim = L"\\\\?\\";
  const struct {
    const char* fault;
    std::wstring path;
    const ScopedSymbolicLink* link;  // the link the case needs
    bool relative;                   // the path is taken from `user` as the current folder
    bool opens;
    unsigned long refusal;  // the error when refused; 0: whatever the system says
    std::string written;    // where an opened log is
  } cases[] = {
      {"only the last name checked: a linked folder above the administrator's file",
       Wide(user + "\\logs\\setup.log"), &logs, false, false, ERROR_CANT_ACCESS_FILE, ""},
      {"only the last name checked: a linked folder above a name that is new behind it",
       Wide(user + "\\logs\\new.log"), &logs, false, false, ERROR_CANT_ACCESS_FILE, ""},
      {"only the log's own folder checked: a link higher up", Wide(user + "\\up\\logs\\setup.log"), &up, false,
       false, ERROR_CANT_ACCESS_FILE, ""},
      {"the path walked as written, not made whole: a relative path through the link", L"logs\\setup.log", &logs,
       true, false, ERROR_CANT_ACCESS_FILE, ""},
      {"a \\\\?\\ path handed to the system whole", verbatim + Wide(user + "\\logs\\setup.log"), &logs, false,
       false, ERROR_CANT_ACCESS_FILE, ""},
      {"\"/\" not taken for a separator on the way", slashed(Wide(user + "\\up\\logs\\setup.log")), &up, false,
       false, ERROR_CANT_ACCESS_FILE, ""},
      {"the log's own entry not checked: a link as the file", Wide(user + "\\notes.log"), &notes, false, false,
       ERROR_CANT_ACCESS_FILE, ""},
      {"a plain nested path refused", Wide(user + "\\plain\\nested\\setup.log"), nullptr, false, true, 0,
       user + "\\plain\\nested\\setup.log"},
      {"a plain path behind \\\\?\\ refused", verbatim + Wide(user + "\\plain\\nested\\verbatim.log"), nullptr,
       false, true, 0, user + "\\plain\\nested\\verbatim.log"},
      {"a plain relative path refused", L"plain\\nested\\relative.log", nullptr, true, true, 0,
       user + "\\plain\\nested\\relative.log"},
      {"a plain path with \"/\" refused", slashed(Wide(user + "\\plain\\slashed.log")), nullptr, false, true, 0,
       user + "\\plain\\slashed.log"},
      {"a missing folder on the way reported as something else", Wide(user + "\\missing\\setup.log"), nullptr,
       false, false, ERROR_PATH_NOT_FOUND, ""},
      {"a file on the way taken for a folder", Wide(user + "\\a file\\setup.log"), nullptr, false, false, 0, ""},
      {"a folder taken for the log", Wide(user + "\\plain"), nullptr, false, false, 0, ""},
      {"a path ending in \"\\\" names a folder, and a file of its name was made",
       Wide(user + "\\plain\\absent\\"), nullptr, false, false, 0, ""},
  };
  wchar_t current[MAX_PATH + 1] = {};
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH + 1, current), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    if (c.link && !c.link->Made()) {
      std::printf("[ SKIPPED  ] %s: no link can be made here\n", c.fault);
      continue;
    }
    if (c.relative) ASSERT_TRUE(SetCurrentDirectoryW(Wide(user).c_str()));
    unsigned long error = 0;
    const bool opened = OpenInstallLog(c.path, error);
    SetCurrentDirectoryW(current);
    EXPECT_EQ(opened, c.opens) << "error " << error;
    if (opened) {
      LogAction("line");
      EndInstallLog(0);
      EXPECT_NE(FileContent(c.written).find("line"), std::string::npos) << c.written;
      // The folders held on the way are let go with the call: each can be
      // renamed again.
      for (const std::string& folder : {user + "\\plain\\nested", user + "\\plain", user}) {
        const std::wstring from = Wide(folder), to = from + L" renamed";
        EXPECT_TRUE(MoveFileW(from.c_str(), to.c_str())) << folder << " is still held: " << GetLastError();
        MoveFileW(to.c_str(), from.c_str());
      }
    } else {
      EXPECT_NE(error, 0ul);
      if (c.refusal) {
        EXPECT_EQ(error, c.refusal);
      }
      CloseInstallLog();
    }
    EXPECT_EQ(FileContent(adminLog), "precious log") << "the administrator's file was changed";
    EXPECT_EQ(FileContent(adminNotes), "precious notes") << "the file behind the link was changed";
    EXPECT_EQ(GetFileAttributesW(Wide(adminNew).c_str()), INVALID_FILE_ATTRIBUTES) << "a file was made behind the link";
    EXPECT_EQ(GetFileAttributesW(Wide(user + "\\plain\\absent").c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

// /LOG without a name: the numbered names can be guessed, and someone who
// takes all 999 of them in advance (with files, a folder, a link, a file
// being deleted, which Windows reports as access denied) must not stop the
// run. The log takes a name nobody could take before, another one each run,
// and nothing that held a name changes.
TEST(NumberedInstallLog, NamesTakenInAdvanceDoNotStopTheLog) {
  TempFolder temp;
  const std::string folder = temp.Path() + "\\tmp", victim = temp.Path() + "\\victim.txt";
  ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr));
  ASSERT_TRUE(TryWriteFileBytes(victim, "precious"));
  SYSTEMTIME now;
  GetLocalTime(&now);
  const LogTime date{now.wYear, now.wMonth, now.wDay};
  std::set<std::string> numbered;
  for (int n = 1; n <= 999; ++n) numbered.insert(NumberedLogName("产品", "Setup", date, n));
  auto planted = [&](int n) { return folder + "\\" + NumberedLogName("产品", "Setup", date, n); };
  const int asFolder = 500, asLink = 7, beingDeleted = 999;
  for (int n = 1; n <= 999; ++n)
    if (n == asFolder)
      ASSERT_TRUE(CreateDirectoryW(Wide(planted(n)).c_str(), nullptr));
    else if (n != asLink && n != beingDeleted)
      ASSERT_TRUE(TryWriteFileBytes(planted(n), "planted " + std::to_string(n)));
  const ScopedSymbolicLink link(Wide(planted(asLink)), Wide(victim), false);
  if (!link.Made()) ASSERT_TRUE(TryWriteFileBytes(planted(asLink), "planted " + std::to_string(asLink)));
  // Deleted once this handle closes; until then its name stays taken.
  HANDLE deleting = CreateFileW(Wide(planted(beingDeleted)).c_str(), DELETE | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(deleting, INVALID_HANDLE_VALUE);
  FILE_DISPOSITION_INFO disposition{TRUE};
  ASSERT_TRUE(SetFileInformationByHandle(deleting, FileDispositionInfo, &disposition, sizeof disposition));
  const ScopedTmp tmp(folder);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    HoldLogLines("setup", "Setup");
    LogAction("before the name");
    unsigned long error = 0;
    ASSERT_TRUE(OpenNumberedInstallLog("产品", error)) << "names taken in advance stopped the run: error " << error;
    EndInstallLog(0);
  }
  CloseHandle(deleting);
  std::vector<std::string> logs;
  for (const std::string& name : FolderEntries(folder))
    if (!numbered.count(name)) logs.push_back(name);
  ASSERT_EQ(logs.size(), 2u) << "each run leaves one log beside the planted names";
  EXPECT_NE(logs[0], logs[1]);
  // The same stem as a numbered log, with a GUID where the number goes.
  std::string stem = TaggedLogName("产品", "Setup", date, "");
  stem.resize(stem.size() - 4);
  for (const std::string& name : logs) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.compare(0, stem.size(), stem), 0);
    EXPECT_EQ(name.size(), stem.size() + 36 + 4) << "no GUID in the number's place";
    const std::string content = FileContent(folder + "\\" + name);
    EXPECT_NE(content.find("before the name"), std::string::npos);
    EXPECT_NE(content.find("exit code 0"), std::string::npos);
  }
  for (int n = 1; n <= 999; ++n) {
    if (n == asFolder) {
      EXPECT_EQ(GetFileAttributesW(Wide(planted(n)).c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
      EXPECT_TRUE(FolderEntries(planted(n)).empty()) << "a log went into the planted folder";
    } else if (n == asLink && link.Made()) {
      EXPECT_EQ(FileContent(victim), "precious") << "the file behind the planted link was changed";
    } else if (n == beingDeleted) {
      EXPECT_EQ(GetFileAttributesW(Wide(planted(n)).c_str()), INVALID_FILE_ATTRIBUTES) << "a log took its name";
    } else {
      EXPECT_EQ(FileContent(planted(n)), "planted " + std::to_string(n)) << "planted name " << n << " was changed";
    }
  }
}

// The numbered log of an elevated run goes into the temporary folder, which
// its user names (TEMP, TMP): a link on the way to it, or the folder itself
// a link, would put the log where the administrator keeps files. Refused
// as a log that cannot be made is; a plain temporary folder takes the log.
TEST(NumberedInstallLog, ATemporaryFolderReachedThroughALinkIsRefusedWhenElevated) {
  if (!ProcessIsElevated()) GTEST_SKIP() << "an unelevated run may go wherever its user can";
  TempFolder temp;
  const std::string admin = temp.Path() + "\\admin", user = temp.Path() + "\\user";
  for (const std::string& folder : {admin, admin + "\\inner", user, user + "\\plain"})
    ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr)) << folder;
  const ScopedSymbolicLink above(Wide(user + "\\above"), Wide(admin), true);
  const ScopedSymbolicLink itself(Wide(user + "\\itself"), Wide(admin + "\\inner"), true);
  const struct {
    const char* fault;
    std::string folder;
    const ScopedSymbolicLink* link;
    bool opens;
  } cases[] = {
      {"only the temporary folder itself checked: a link above it", user + "\\above\\inner", &above, false},
      {"the temporary folder itself a link", user + "\\itself", &itself, false},
      {"a plain temporary folder refused", user + "\\plain", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    if (c.link && !c.link->Made()) {
      std::printf("[ SKIPPED  ] %s: no link can be made here\n", c.fault);
      continue;
    }
    const ScopedTmp tmp(c.folder);
    HoldLogLines("setup", "Setup");
    LogAction("line");
    unsigned long error = 0;
    const bool opened = OpenNumberedInstallLog("产品", error);
    EXPECT_EQ(opened, c.opens) << "error " << error;
    if (opened) {
      EndInstallLog(0);
      const std::set<std::string> made = FolderEntries(c.folder);
      ASSERT_EQ(made.size(), 1u);
      EXPECT_NE(FileContent(c.folder + "\\" + *made.begin()).find("line"), std::string::npos);
    } else {
      EXPECT_EQ(error, DWORD(ERROR_CANT_ACCESS_FILE));
      CloseInstallLog();
    }
    EXPECT_EQ(FolderEntries(admin), std::set<std::string>{"inner"}) << "a log was made behind the link";
    EXPECT_TRUE(FolderEntries(admin + "\\inner").empty()) << "a log was made behind the link";
  }
}

}  // namespace
}  // namespace anz
