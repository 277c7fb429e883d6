// The command line a deployment tool passes, the exit-code table and the
// install log's lines: pure decisions, checked without Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ExitCodes.h"
#include "base/LogLine.h"
#include "base/RunSwitches.h"

namespace anz {
namespace {

// Checks the command line from parsing to hand-over, then the exit codes and log text a run leaves
// behind. ParseRunSwitches turns a line into RunSwitches; AsksForElevationRelaunch decides from
// that whether a second process is wanted, and RelaunchParameters writes it back as text, which
// the tests parse again to show that nothing is lost on the way. ExitCodeOf, FormatLogLine and
// WithSystemError are checked on their own with fixed inputs and share no state with the parser.
struct SwitchCase {
  const char* name;  // the fault the case would catch
  const char* line;
  // Five flags of one type filled by position: two values swapped in a row still compile and test
  // the wrong switch.
  bool relaunched, silent, passive, noRestart, help;
  // nullptr and "" are different expectations: "setup.exe /D=" expects "", a folder that was given
  // but is empty.
  const char* folder;  // nullptr: no /D=
  const char* log;     // nullptr: no /LOG=
  // In command-line order and with the spelling as typed, dash or slash included.
  std::vector<std::string> others;
  // Counts parameters after the program name, recognised or not. A /D= counts once with all it
  // swallows: "/S /D=C:\Program Files\My App" is 2, though blanks would split it into four.
  int count;
};

TEST(ParseRunSwitches, TableOfCommandLines) {
  const SwitchCase cases[] = {
      {"no parameter is a plain start", "C:\\setup.exe", false, false, false, false, false, nullptr, nullptr, {}, 0},
      {"a quoted program name with a blank is not a parameter", "\"C:\\My Setup\\setup.exe\"", false, false,
       false, false, false, nullptr, nullptr, {}, 0},
      {"upper and lower case, slash and dash", "setup.exe /s -P /NoRestart", false, true, true, true, false,
       nullptr, nullptr, {}, 3},
      {"/D= takes the rest of the line with its blanks", "setup.exe /S /D=C:\\Program Files\\My App", false,
       true, false, false, false, "C:\\Program Files\\My App", nullptr, {}, 2},
      {"/D= after a quoted program, trailing blanks cut", "\"C:\\a b\\setup.exe\" -d=D:\\x y  ", false, false,
       false, false, false, "D:\\x y", nullptr, {}, 1},
      {"/D= swallows what looks like a switch after it", "setup.exe /D=C:\\x /S", false, false, false, false,
       false, "C:\\x /S", nullptr, {}, 1},
      {"one pair of quotes around the folder is removed", "setup.exe /D=\"C:\\q r\"", false, false, false,
       false, false, "C:\\q r", nullptr, {}, 1},
      {"/D= quoted whole, as callers quote an argument with blanks", "setup.exe /S \"/D=C:\\Some Folder\\x\"",
       false, true, false, false, false, "C:\\Some Folder\\x", nullptr, {}, 2},
      {"text after a quoted-whole /D= is part of the folder", "setup.exe \"/D=C:\\Some\" Folder", false, false,
       false, false, false, "C:\\Some Folder", nullptr, {}, 1},
      {"an empty /D= is still given", "setup.exe /D=", false, false, false, false, false, "", nullptr, {}, 1},
      {"/D=\"\" is an empty folder, not the two quote characters", "setup.exe /S /D=\"\"", false, true, false,
       false, false, "", nullptr, {}, 2},
      {"/LOG= quoted with blanks", "setup.exe \"/LOG=C:\\my logs\\a.log\" /S", false, true, false, false, false,
       nullptr, "C:\\my logs\\a.log", {}, 2},
      {"/log= in lower case", "setup.exe -log=x.txt", false, false, false, false, false, nullptr, "x.txt", {}, 1},
      {"-1 followed by switches", "setup.exe -1 /S /NORESTART \"/LOG=C:\\l.txt\" /D=C:\\A B", true, true, false,
       true, false, "C:\\A B", "C:\\l.txt", {}, 5},
      {"/LOG alone asks for a numbered log, and is no other parameter", "setup.exe /S /log", false, true, false,
       false, false, nullptr, "", {}, 2},
      {"/? asks for help", "setup.exe /?", false, false, false, false, true, nullptr, nullptr, {}, 1},
      {"unknown switches are kept apart", "setup.exe /X /SILENT -1x data.txt", false, false, false, false, false,
       nullptr, nullptr, {"/X", "/SILENT", "-1x", "data.txt"}, 4},
      {"/S must be the whole parameter", "setup.exe /Sx /S=1", false, false, false, false, false, nullptr,
       nullptr, {"/Sx", "/S=1"}, 2},
      {"/D without = is no folder", "setup.exe /D C:\\x", false, false, false, false, false, nullptr, nullptr,
       {"/D", "C:\\x"}, 2},
      {"tabs separate too", "setup.exe\t/S\t/P", false, true, true, false, false, nullptr, nullptr, {}, 2},
      {"GBK folder bytes pass unchanged", "setup.exe /D=C:\\\xD0\xC2 \xCE\xC4\xBC\xFE\xBC\xD0", false, false,
       false, false, false, "C:\\\xD0\xC2 \xCE\xC4\xBC\xFE\xBC\xD0", nullptr, {}, 1},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunSwitches s = ParseRunSwitches(c.line);
    EXPECT_EQ(s.Relaunched, c.relaunched);
    EXPECT_EQ(s.Silent, c.silent);
    EXPECT_EQ(s.Passive, c.passive);
    EXPECT_EQ(s.NoRestart, c.noRestart);
    EXPECT_EQ(s.Help, c.help);
    // Presence is checked apart from the text, since an empty InstallFolder alone cannot tell
    // "/D=" from no /D= at all.
    EXPECT_EQ(s.HasInstallFolder, c.folder != nullptr);
    // Comparing a std::string with a null pointer is undefined, so the text is compared only when
    // the row has one.
    if (c.folder) {
      EXPECT_EQ(s.InstallFolder, c.folder);
    }
    EXPECT_EQ(s.HasLogFile, c.log != nullptr);
    if (c.log) {
      EXPECT_EQ(s.LogFile, c.log);
    }
    EXPECT_EQ(s.Others, c.others);
    EXPECT_EQ(s.ParameterCount, c.count);
  }
}

// A relaunch is wanted only if the line holds nothing but recognised switches, and neither -1 nor
// /? is among them.
TEST(RunSwitches, RecognisedSwitchesDoNotSuppressTheRelaunchOtherParametersDo) {
  EXPECT_TRUE(AsksForElevationRelaunch(ParseRunSwitches("setup.exe")));
  EXPECT_TRUE(AsksForElevationRelaunch(ParseRunSwitches("setup.exe /S /P /NORESTART /LOG=a /D=C:\\x")));
  // RelaunchParameters puts -1 first, so the relaunched process gets false here and does not start
  // yet another one.
  EXPECT_FALSE(AsksForElevationRelaunch(ParseRunSwitches("setup.exe -1")));
  EXPECT_FALSE(AsksForElevationRelaunch(ParseRunSwitches("setup.exe -1 /S")));
  EXPECT_FALSE(AsksForElevationRelaunch(ParseRunSwitches("setup.exe anything")));
  // Help is a recognised switch and not one of Others, so it needs its own condition to give
  // false.
  EXPECT_FALSE(AsksForElevationRelaunch(ParseRunSwitches("setup.exe /?")));
}

TEST(RunSwitches, RelaunchPassesEverySwitchOnAfterMinusOneWithTheFolderLast) {
  const RunSwitches given =
      ParseRunSwitches("setup.exe /D=C:\\Program Files\\A B");  // the folder alone
  // The folder goes out without quotes despite its blanks, because /D= takes the rest of the line.
  EXPECT_EQ(RelaunchParameters(given), "-1 /D=C:\\Program Files\\A B");
  const RunSwitches all = ParseRunSwitches("setup.exe /p /norestart \"/LOG=C:\\my logs\\x.log\" /s /D=C:\\y z");
  const std::string passed = RelaunchParameters(all);
  // The output order is fixed and does not follow the input, where /p came first and /s after the
  // log. /D= has to be last, or it would swallow the switches behind it; the log is quoted whole
  // because a blank would otherwise end it.
  EXPECT_EQ(passed, "-1 /S /P /NORESTART \"/LOG=C:\\my logs\\x.log\" /D=C:\\y z");
  // The child reads back what the first process was given.
  const RunSwitches child = ParseRunSwitches("setup.exe " + passed);
  EXPECT_TRUE(child.Relaunched);
  EXPECT_TRUE(child.Silent && child.Passive && child.NoRestart);
  EXPECT_EQ(child.LogFile, all.LogFile);
  EXPECT_EQ(child.InstallFolder, all.InstallFolder);
  EXPECT_TRUE(child.Others.empty());
  // /LOG without a name reaches the child without one: the child names it.
  EXPECT_EQ(RelaunchParameters(ParseRunSwitches("setup.exe /LOG /S")), "-1 /S /LOG");
  // Two passes: /LOG becomes "-1 /LOG", and parsing that must still give a log that is asked for
  // but has no name.
  const RunSwitches bare = ParseRunSwitches("setup.exe " + RelaunchParameters(ParseRunSwitches("setup.exe /LOG")));
  EXPECT_TRUE(bare.HasLogFile);
  EXPECT_EQ(bare.LogFile, "");
  EXPECT_TRUE(bare.Others.empty());
  EXPECT_TRUE(AsksForElevationRelaunch(ParseRunSwitches("setup.exe /LOG")));
  // The scope switches reach the child, and are no "other" parameter.
  const RunSwitches scoped = ParseRunSwitches("setup.exe /currentuser -AllUsers");
  // Both scope switches are kept when both are given; the parser does not choose between them or
  // report a conflict.
  EXPECT_TRUE(scoped.CurrentUser && scoped.AllUsers);
  EXPECT_TRUE(scoped.Others.empty());
  const RunSwitches scopedChild = ParseRunSwitches("setup.exe " + RelaunchParameters(scoped));
  EXPECT_TRUE(scopedChild.CurrentUser && scopedChild.AllUsers && scopedChild.Relaunched);
  // With no switches, RelaunchParameters still gives the -1 marker, while PassedOnSwitches gives
  // an empty string.
  EXPECT_EQ(RelaunchParameters(ParseRunSwitches("setup.exe")), "-1");
  EXPECT_EQ(PassedOnSwitches(ParseRunSwitches("setup.exe")), "");
}

TEST(ExitCodeOf, TheTable) {
  struct Case {
    const char* name;
    // Filled by position, in the order the rows show: completed, a volume missing, a file waiting
    // for the restart, the restart started.
    RunOutcome outcome;
    int code;
  };
  // The later flags outrank completion: {true, true, ...} is a failure although the run completed,
  // and a started restart outranks one that is merely needed.
  const Case cases[] = {
      {"completed", {true, false, false, false}, kExitDone},
      {"wizard closed before the run", {false, false, false, false}, kExitCancelled},
      {"a volume stayed missing", {true, true, false, false}, kExitFailure},
      {"a file waits for the restart", {true, false, true, false}, kExitRestartNeeded},
      {"the restart was started", {true, false, true, true}, kExitRestartStarted},
  };
  for (const Case& c : cases) EXPECT_EQ(ExitCodeOf(c.outcome), c.code) << c.name;
  // The numbers are spelled out because the table above compares constants with constants and
  // would pass if one changed. Deployment tools know these values from Windows Installer: 3010 for
  // restart required, 1641 for restart begun.
  EXPECT_EQ(kExitRestartNeeded, 3010);
  EXPECT_EQ(kExitRestartStarted, 1641);
  EXPECT_EQ(kExitAnotherRun, 1618);  // the code package managers read as "install in progress"
}

TEST(FormatLogLine, TimeFirstOneLinePerActionCrLf) {
  // Small values on purpose, to show the zero padding: month 3 becomes 03 and 12 milliseconds
  // become 012.
  const LogTime t{2026, 3, 7, 9, 5, 4, 12};
  // The line break is CR LF and is added by the function, so callers pass the message without one.
  EXPECT_EQ(FormatLogLine(t, "file written: C:\\a.txt"), "2026-03-07 09:05:04.012 file written: C:\\a.txt\r\n");
  // A message of several lines stays one line of the log.
  EXPECT_EQ(FormatLogLine(t, "error: first\n\nsecond\r\nthird"),
            "2026-03-07 09:05:04.012 error: first / second / third\r\n");
  // An empty message keeps the blank after the time, so the text always starts at the same column.
  EXPECT_EQ(FormatLogLine(LogTime{1999, 12, 31, 23, 59, 59, 999}, ""), "1999-12-31 23:59:59.999 \r\n");
}

// An administrator reads the number and, on Windows, the system's words for
// it; the words come on the same line, without the system's line break or
// full stop.
TEST(WithSystemError, NumberAndOnWindowsTheSystemsText) {
  // Error 5 is "access denied" on Windows. Its wording depends on the system's language, so the
  // checks below look at the shape of the text and not at its words.
  const std::string text = WithSystemError("cannot open x", 5);
#ifdef _WIN32
  const std::string start = "cannot open x (system error 5: ";
  // ASSERT, because the checks below measure from the end of this prefix and from the end of the
  // text.
  ASSERT_EQ(start, text.substr(0, start.size())) << text;
  // With no words from the system, only the closing bracket would follow the prefix, which makes
  // exactly size() + 1.
  EXPECT_GT(text.size(), start.size() + 1) << "no text for error 5";
  EXPECT_EQ(')', text.back());
  EXPECT_EQ(std::string::npos, text.find_first_of("\r\n")) << text;
  // size() - 2 is the character just before the closing bracket, where the system's full stop
  // would stand.
  EXPECT_NE('.', text[text.size() - 2]) << text;
#else
  EXPECT_EQ(text, "cannot open x (system error 5)");
#endif
}

}  // namespace
}  // namespace anz
