// Paths another user may have prepared: the log named by /LOG= and the new
// folders an elevated run keeps its own files in.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <string>

#include "base/File.h"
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
  // Wine says it made one and makes nothing.
  const bool symbolicMade = CreateSymbolicLinkW(Wide(symbolicLink).c_str(), Wide(victim).c_str(), 0) &&
                            GetFileAttributesW(Wide(symbolicLink).c_str()) != INVALID_FILE_ATTRIBUTES;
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

}  // namespace
}  // namespace anz
