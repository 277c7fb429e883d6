// How a full Windows path is cut into the root an elevated run starts from
// and the names it then opens one inside the other: a root taken too short
// or too long, or a name merged or split wrongly, walks another path than
// the one the log was asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/PathSteps.h"

namespace anz {
namespace {

TEST(SplitPathSteps, TableOfPathForms) {
  struct Case {
    const char* fault;
    const wchar_t* path;
    // When false, only the return value is checked: the empty root and names in such a row are
    // never compared.
    bool valid;
    const wchar_t* root;
    // Outermost folder first, the file last. The root's own parts are not repeated here:
    // \\server\share\logs\setup.log gives only logs and setup.log.
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      {"a drive path loses no name", L"C:\\userdir\\logs\\setup.log", true, L"C:\\",
       {L"userdir", L"logs", L"setup.log"}},
      {"a lower-case drive letter is a drive", L"d:\\a.log", true, L"d:\\", {L"a.log"}},
      {"\"/\" separates in a plain path", L"C:/userdir/logs/setup.log", true, L"C:\\",
       {L"userdir", L"logs", L"setup.log"}},
      {"doubled and trailing backslashes name no empty folder", L"C:\\a\\\\b\\", true, L"C:\\", {L"a", L"b"}},
      {"the drive's root alone has no names", L"C:\\", true, L"C:\\", {}},
      {"a share's root is server and share, not the server alone", L"\\\\server\\share\\logs\\setup.log", true,
       L"\\\\server\\share\\", {L"logs", L"setup.log"}},
      {"a share written with \"/\"", L"//server/share/setup.log", true, L"\\\\server\\share\\", {L"setup.log"}},
      {"\\\\?\\ before a drive keeps its prefix on the root", L"\\\\?\\C:\\a\\b.log", true, L"\\\\?\\C:\\",
       {L"a", L"b.log"}},
      {"\\\\?\\C: alone is the root, never the volume itself", L"\\\\?\\C:", true, L"\\\\?\\C:\\", {}},
      {"\\\\.\\ before a drive", L"\\\\.\\C:\\a.log", true, L"\\\\.\\C:\\", {L"a.log"}},
      {"\\\\?\\UNC\\ takes server and share into the root", L"\\\\?\\UNC\\server\\share\\a\\b.log", true,
       L"\\\\?\\UNC\\server\\share\\", {L"a", L"b.log"}},
      {"\\\\?\\unc\\ in any letter case is a share", L"\\\\?\\unc\\server\\share\\b.log", true,
       L"\\\\?\\UNC\\server\\share\\", {L"b.log"}},
      {"a volume's name is its root", L"\\\\?\\Volume{12345678-aaaa}\\logs\\a.log", true,
       L"\\\\?\\Volume{12345678-aaaa}\\", {L"logs", L"a.log"}},
      {"after \\\\?\\ a \"/\" is part of the name, as the system reads it", L"\\\\?\\C:\\a/b\\c.log", true,
       L"\\\\?\\C:\\", {L"a/b", L"c.log"}},
      {"a name with blanks and dots stays whole", L"C:\\my logs\\v1.2\\setup .log", true, L"C:\\",
       {L"my logs", L"v1.2", L"setup .log"}},
      {"a relative path has no root", L"logs\\setup.log", false, L"", {}},
      {"a drive-relative path has no root", L"C:setup.log", false, L"", {}},
      {"a path from the current drive's root has no drive", L"\\logs\\setup.log", false, L"", {}},
      {"a server without a share", L"\\\\server", false, L"", {}},
      {"a server with an empty share", L"\\\\server\\\\x.log", false, L"", {}},
      {"a share path without its server", L"\\\\?\\UNC\\server", false, L"", {}},
      {"a device is no folder", L"\\\\.\\pipe\\x.log", false, L"", {}},
      {"the null device is no file", L"\\\\.\\NUL", false, L"", {}},
      {"the object namespace's root is no drive", L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\a.log", false,
       L"", {}},
      {"\"..\" after \\\\?\\ would not climb in a walk", L"\\\\?\\C:\\admin\\..\\userdir\\a.log", false, L"", {}},
      {"\".\" after \\\\?\\", L"\\\\?\\C:\\.\\a.log", false, L"", {}},
      {"\"..\" in a plain path the system did not resolve", L"C:\\a\\..\\b.log", false, L"", {}},
      {"an empty path", L"", false, L"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    PathSteps steps;
    // Shows up in the rows that expect no names, such as C:\, if the function only appends.
    steps.Names = {L"left over"};
    // ASSERT ends the whole test at the first wrong verdict, so the rows after it do not run; the
    // EXPECT checks below let the loop go on.
    ASSERT_EQ(SplitPathSteps(c.path, steps), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(steps.Root, c.root);
    EXPECT_EQ(steps.Names, c.names);
  }
}

}  // namespace
}  // namespace anz
