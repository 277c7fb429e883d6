/*
 * Checks how an uninstall is planned, carried out and reported. BuildRemovalPlan turns
 * UninstallData and Inputs() into ordered steps and sets refused paths aside; RunRemovalPlan hands
 * the steps to a RemovalActions object, here FakeSystem, and returns a RemovalReport that
 * ClosingMessage words for the user. DemoInstall and InstalledDemo belong together: the first is
 * what was recorded, the second what the disk and registry hold, so a path or key changed in one
 * must change in the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "text/GbkText.h"
#include "uninstall/RemovalPlan.h"
#include "uninstall/UninstallData.h"
#include "uninstall/UninstallTexts.h"

namespace anz {
namespace {

// Both files lie in the folder that DemoInstall records first. The plan therefore cannot remove
// that folder in its recorded turn and has to take it last.
const char* const kProgram = "C:\\Program Files\\演示\\卸载 演示.exe";
const char* const kDataFile = "C:\\Program Files\\演示\\卸载 演示.log";

// The folders above these are protected as well: C:\Users is refused because of C:\Users\me. What
// lies below one stays removable, or no product under C:\Program Files could go.
const TextList kSystemFolders = {
    "C:\\Windows",
    "C:\\Program Files",
    "C:\\Users\\me",
    "C:\\Users\\me\\Desktop",
    "C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
};

RemovalPlanInputs Inputs() { return {kProgram, kDataFile, kSystemFolders}; }

// What an installation of the demo product records, in recording order.
UninstallData DemoInstall() {
  UninstallData data;
  data.Header.ProductName = "演示";
  data.Header.ProductGuid = "{11111111-2222-3333-4444-555555555555}";
  // A recorded folder comes before what it holds, so walking the list backwards empties a folder
  // before its own turn comes.
  data.FileEntries = {
      {"C:\\Program Files\\演示", kUnsFolder, 0},
      {"C:\\Program Files\\演示\\readme.txt", kUnsFile, 4},
      {"C:\\Program Files\\演示\\app", kUnsFolder, 0},
      {"C:\\Program Files\\演示\\app\\demo.bat", kUnsFile, 4},
      {"C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\演示", kUnsFolder, 0},
      {"C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\演示\\演示.lnk", kUnsFile, 0},
      {"C:\\Users\\me\\Desktop\\演示.lnk", kUnsFile, 0},
  };
  // The first part of each path is a label and not part of the key. The last entry lies in the
  // shared Run key, where the value must go and the key must stay.
  data.RegistryEntries = {
      {"我的电脑\\HKEY_CURRENT_USER\\Software\\Anzhuang\\Demo", "InstallPath"},
      {"我的电脑\\HKEY_CURRENT_USER\\Software\\Anzhuang\\Demo", "Runs"},
      {"我的电脑\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "演示"},
  };
  return data;
}

// Gives one line per step, the kind and then DescribeStep's text, so that a whole plan compares as
// a list and a mismatch prints readably. Some tests below select lines by their first word, so
// changing a prefix here also changes what they look at.
std::vector<std::string> Describe(const RemovalPlan& plan) {
  std::vector<std::string> out;
  for (const RemovalStep& step : plan.Steps) {
    const char* kind = "";
    switch (step.Kind) {
      case RemovalKind::File: kind = "file "; break;
      case RemovalKind::Folder: kind = "folder "; break;
      case RemovalKind::RegistryValue: kind = "value "; break;
      case RemovalKind::RegistryKey: kind = "key "; break;
      case RemovalKind::UninstallKey: kind = "uninstall key "; break;
      case RemovalKind::DataFile: kind = "data "; break;
      case RemovalKind::Program: kind = "program "; break;
    }
    out.push_back(kind + DescribeStep(step));
  }
  return out;
}

TEST(RemovalPlan, DemoInstallIsUndoneNewestFirstAndEndsWithTheProgramAndItsFolder) {
  RemovalPlan plan = BuildRemovalPlan(DemoInstall(), Inputs());
  const std::string menu = "C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\演示";
  // Walking backwards alone would put the product folder right after readme.txt; it is held back
  // to the end. In the registry the values go first, then the keys from the deepest up.
  // Software\Anzhuang was not recorded itself: it comes from climbing from Demo towards the root
  // and stopping at the protected Software key. Run gets a value step but no key step.
  std::vector<std::string> expected = {
      "file C:\\Users\\me\\Desktop\\演示.lnk",
      "file " + menu + "\\演示.lnk",
      "folder " + menu,
      "file C:\\Program Files\\演示\\app\\demo.bat",
      "folder C:\\Program Files\\演示\\app",
      "file C:\\Program Files\\演示\\readme.txt",
      "value HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run (演示)",
      "value HKEY_CURRENT_USER\\Software\\Anzhuang\\Demo (Runs)",
      "value HKEY_CURRENT_USER\\Software\\Anzhuang\\Demo (InstallPath)",
      "key HKEY_CURRENT_USER\\Software\\Anzhuang\\Demo",
      "key HKEY_CURRENT_USER\\Software\\Anzhuang",
      "uninstall key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
      "{11111111-2222-3333-4444-555555555555}",
      std::string("data ") + kDataFile,
      std::string("program ") + kProgram,
      "folder C:\\Program Files\\演示",
  };
  EXPECT_EQ(Describe(plan), expected);
  EXPECT_TRUE(plan.Refused.empty());
}

TEST(RemovalPlan, SystemFoldersAndPathsThatAreNotPlainAreNeverTouched) {
  UninstallData data;
  data.Header.ProductGuid = "{G}";
  // Besides system folders, drives and shares, the list has spellings that could reach another
  // place than their text suggests: C:\a\..\Windows is C:\Windows. Relative paths, "." and empty
  // parts, stream names and wildcards are refused for the same reason, without trying to resolve
  // them.
  const std::vector<std::string> refused = {
      "C:\\Windows",       "c:\\windows\\",          "C:\\Program Files",
      "C:\\",              "D:",                     "\\\\server\\share",
      "C:\\Users",         "C:/Users/me",            "C:\\Users\\me\\Desktop",
      "relative\\folder",  "C:\\a\\..\\Windows",     "C:\\a\\.\\b",
      "C:\\a\\\\b",        "C:\\a\\b:stream",        "C:\\a\\*",
      "",
  };
  for (const std::string& path : refused) data.FileEntries.push_back({path, kUnsFolder, 0});
  data.FileEntries.push_back({"C:\\Windows", kUnsFile, 0});
  data.FileEntries.push_back({"C:\\Program Files\\演示", kUnsFolder, 0});

  RemovalPlan plan = BuildRemovalPlan(data, Inputs());
  EXPECT_EQ(plan.Refused.size(), refused.size() + 1);
  std::vector<std::string> folders;
  for (const RemovalStep& step : plan.Steps)
    if (step.Kind == RemovalKind::Folder || step.Kind == RemovalKind::File) folders.push_back(step.Path);
  // Only the product's own folder, after the program that lies in it.
  EXPECT_EQ(folders, std::vector<std::string>{"C:\\Program Files\\演示"});
  EXPECT_EQ(plan.Steps.back().Kind, RemovalKind::Folder);
}

TEST(RemovalPlan, ProtectedFoldersTable) {
  struct Case {
    const char* Path;
    bool Protected;
  };
  // Letter case and a trailing backslash make no difference. The root of a drive or share is
  // protected even when no listed folder lies on it, as with Z: and \\host\share, while a folder
  // one level below the share is removable.
  const Case cases[] = {
      {"C:\\Windows", true},
      {"C:\\WINDOWS\\", true},
      {"C:\\Windows\\System32\\演示", false},
      {"C:\\Users", true},  // above a profile folder
      {"C:\\Users\\me\\Desktop\\演示", false},
      {"C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu", true},
      {"C:\\Program Files\\演示", false},
      {"C:\\Program", false},  // a prefix of a name is not a folder above it
      {"Z:", true},
      {"z:\\", true},
      {"\\\\host\\share\\", true},
      {"\\\\host\\share\\产品", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsProtectedFolder(c.Path, kSystemFolders), c.Protected) << c.Path;
}

TEST(RemovalPlan, SharedKeysStayWhileTheProductsOwnKeysGo) {
  struct Case {
    RegistryRoot Root;
    const char* Subkey;
    bool Protected;
  };
  // A key that collects entries of many programs is protected, and one level below it a key may be
  // the product's own: CLSID stays, CLSID\{ABC} goes. The Wow6432Node row wants the same answer
  // for the 32-bit view, and in the .DEFAULT rows the user's name comes before the part that is
  // judged.
  const Case cases[] = {
      {RegistryRoot::CurrentUser, "", true},
      {RegistryRoot::CurrentUser, "Software", true},
      {RegistryRoot::CurrentUser, "Software\\Anzhuang", false},
      {RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", true},
      {RegistryRoot::LocalMachine, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", true},
      {RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\demo.exe", false},
      {RegistryRoot::LocalMachine, "Software\\Classes\\CLSID", true},
      {RegistryRoot::LocalMachine, "Software\\Classes\\CLSID\\{ABC}", false},
      {RegistryRoot::ClassesRoot, ".demo", false},
      {RegistryRoot::ClassesRoot, "*\\shell", true},
      {RegistryRoot::ClassesRoot, "Directory\\shell\\演示", false},
      {RegistryRoot::Users, ".DEFAULT\\Software", true},
      {RegistryRoot::Users, ".DEFAULT\\Software\\Anzhuang", false},
      {RegistryRoot::CurrentConfig, "Software", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsProtectedKey(c.Root, c.Subkey), c.Protected) << RegistryRootName(c.Root) << "\\" << c.Subkey;
}

TEST(RemovalPlan, RegistryEntriesDefaultValueRootsAndDuplicates) {
  UninstallData data;
  data.Header.ProductGuid = "{G}";
  data.RegistryEntries = {
      {"我的电脑\\HKEY_CLASSES_ROOT\\.demo", "@"},
      {"我的电脑\\hkey_local_machine\\\\Software\\演示\\", ""},  // the key alone: no value
      {"label\\HKEY_NOWHERE\\Software\\X", "v"},  // an unknown root name is the current user's
      {"我的电脑\\HKEY_CLASSES_ROOT\\.DEMO", "@"},  // a string default and a literal "@": two steps
      {"label\\HKEY_CURRENT_USER\\Software\\X", "V"},  // recorded twice: removed once
  };
  RemovalPlan plan = BuildRemovalPlan(data, Inputs());
  std::vector<std::string> registry;
  // Matching at position 0 matters: the lines of the uninstall key begin with "uninstall key", and
  // a search anywhere in the line would let them in through the word "key".
  for (const std::string& line : Describe(plan))
    if (line.rfind("value", 0) == 0 || line.rfind("key", 0) == 0) registry.push_back(line);
  // The newest entry leads and its spelling wins: "V" replaces the older "v", and the key .DEMO is
  // listed once although .demo was recorded too. The entry without a value name adds no value
  // step, yet its key is still planned for removal, with the doubled and trailing backslashes
  // taken out.
  std::vector<std::string> expected = {
      "value HKEY_CURRENT_USER\\Software\\X (V)",
      "value HKEY_CLASSES_ROOT\\.DEMO (@)",
      "value HKEY_CLASSES_ROOT\\.demo (@)",
      "key HKEY_CURRENT_USER\\Software\\X",  // deepest first
      "key HKEY_LOCAL_MACHINE\\Software\\演示",
      "key HKEY_CLASSES_ROOT\\.DEMO",
  };
  EXPECT_EQ(registry, expected);
}

// The registry ignores the letter case of value names: "Path" and "PATH"
// under one key are one value, removed in one step, while the same name
// under another key is a value of its own.
TEST(RemovalPlan, ValueNamesDifferingOnlyInLetterCaseAreOneValue) {
  UninstallData data;
  data.Header.ProductGuid = "{G}";
  data.RegistryEntries = {
      {"x\\HKEY_CURRENT_USER\\Environment\\Demo", "Path"},
      {"x\\HKEY_CURRENT_USER\\Environment\\Demo", "PATH"},
      {"x\\HKEY_CURRENT_USER\\Environment\\Demo", "path"},
      {"x\\HKEY_CURRENT_USER\\Environment\\Other", "PATH"},
  };
  std::vector<std::string> values;
  // The loop keeps the vector from Describe alive, but the plan passed to it is destroyed before
  // the first pass. That works because the lines are strings of their own and do not point into
  // the plan.
  for (const std::string& line : Describe(BuildRemovalPlan(data, Inputs())))
    if (line.rfind("value", 0) == 0) values.push_back(line);
  const std::vector<std::string> expected = {
      "value HKEY_CURRENT_USER\\Environment\\Other (PATH)",
      "value HKEY_CURRENT_USER\\Environment\\Demo (path)",
  };
  EXPECT_EQ(values, expected);
}

// Setup.exe writes and Uninstall.exe removes through these same routines: a
// difference between the two would remove someone else's value (a "@" read
// as the default value on one side and as a literal name on the other) and
// leave ours.
TEST(RegistryPath, OneReadingOfKeyPathsAndValueNamesForWritingAndRemoval) {
  struct Case {
    const char* keyPath;
    RegistryRoot root;
    const char* subkey;
  };
  // The label is cut at the first backslash and the root name at the next. An unknown name such as
  // HKLM still uses up its place, so x\HKLM\SOFTWARE\P gives the current user and SOFTWARE\P.
  // Where a cut finds no backslash the text stays whole, so x\HKEY_CURRENT_USER gives a subkey of
  // that name.
  const Case keys[] = {
      {"标签\\HKEY_LOCAL_MACHINE\\SOFTWARE\\产品 A", RegistryRoot::LocalMachine, "SOFTWARE\\产品 A"},
      {"x\\hkey_classes_root\\.txt", RegistryRoot::ClassesRoot, ".txt"},
      {"x\\HKEY_USERS\\.DEFAULT\\\\Software\\", RegistryRoot::Users, ".DEFAULT\\Software"},
      {"x\\HKEY_CURRENT_CONFIG\\Software", RegistryRoot::CurrentConfig, "Software"},
      {"x\\HKLM\\SOFTWARE\\P", RegistryRoot::CurrentUser, "SOFTWARE\\P"},
      {"HKEY_LOCAL_MACHINE", RegistryRoot::CurrentUser, "HKEY_LOCAL_MACHINE"},  // no cut finds a backslash
      {"x\\HKEY_CURRENT_USER", RegistryRoot::CurrentUser, "HKEY_CURRENT_USER"},
  };
  for (const Case& c : keys) {
    EXPECT_EQ(RegistryRootOfKeyPath(c.keyPath), c.root) << c.keyPath;
    EXPECT_EQ(RegistrySubkeyOfKeyPath(c.keyPath), c.subkey) << c.keyPath;
  }
}

// "@" names the default value only for a string item. The uninstall data
// keeps no type, so removal looks at the key: a value literally named "@"
// there was written by an integer or binary item. Writing the DWORD "@" as
// the default value overwrote the string default; removing "@" always as the
// default value left the DWORD behind.
TEST(RegistryPath, AtIsTheDefaultValueOnlyForStringsOnBothSides) {
  struct Case {
    const char* name;
    std::uint8_t type;
    const char* written;  // "" is the default value
    bool keyHoldsAt;      // what the key holds when the uninstaller comes
    const char* removed;
  };
  // Type 0 is a string item, 1 an integer and 2 binary. Writing decides by this type, removal by
  // whether the key holds a value named "@". The written and removed names differ in the second
  // row alone, where two items used the same name in one key.
  const Case cases[] = {
      {"@", 0, "", false, ""},      // a string default value, and nothing else named "@"
      {"@", 0, "", true, "@"},      // an integer item wrote "@" too: that one first, the default next
      {"@", 1, "@", true, "@"},     // a DWORD literally named "@"
      {"@", 2, "@", true, "@"},     // binary likewise
      {"@@", 1, "@@", true, "@@"},  // only exactly "@" is special
      {"a@", 0, "a@", false, "a@"},
      {"值", 2, "值", false, "值"},
  };
  for (const Case& c : cases) {
    // The cast to int is for the message: a std::uint8_t is streamed as a character, and type 0
    // would print as a zero byte.
    EXPECT_EQ(RegistryValueNameToWrite(c.name, c.type), c.written) << c.name << " type " << int(c.type);
    EXPECT_EQ(RegistryValueNameToRemove(c.name, c.keyHoldsAt), c.removed)
        << c.name << (c.keyHoldsAt ? " in a key holding @" : "");
  }
}

TEST(RemovalPlan, AnIdentifierThatCouldNameAnotherKeyLeavesTheUninstallKeyAlone) {
  // The identifier becomes the last part of the uninstall key's path. An empty one would leave the
  // Uninstall key that other products share, and one with a backslash would reach a different key:
  // a\b names b below a. The plan must then hold no UninstallKey step at all.
  for (const char* guid : {"", "..", "\\", "{G}\\..", "a\\b"}) {
    UninstallData data;
    data.Header.ProductGuid = guid;
    RemovalPlan plan = BuildRemovalPlan(data, Inputs());
    for (const RemovalStep& step : plan.Steps)
      EXPECT_NE(step.Kind, RemovalKind::UninstallKey) << "identifier [" << guid << "]";
  }
  EXPECT_EQ(UninstallSubkeyFor("{G}"), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{G}");
}

// A product installed for the current user registered itself under
// HKEY_CURRENT_USER: the uninstaller must remove that key, not look for it
// under HKEY_LOCAL_MACHINE (where a machine-wide install of the same
// product may live). The mark must also survive the data file.
TEST(RemovalPlan, ThePerUserMarkMovesTheUninstallKeyToTheUsersHive) {
  struct Case {
    const char* fault;
    std::string extra;
    RegistryRoot root;
  };
  const Case cases[] = {
      {"an older data file (no extra block) is a machine-wide install", "", RegistryRoot::LocalMachine},
      {"the per-user mark", std::string(kPerUserExtraBlock), RegistryRoot::CurrentUser},
      {"only the whole mark counts", "scope=userx", RegistryRoot::LocalMachine},
  };
  for (const Case& c : cases) {
    UninstallData data;
    data.Header.ProductGuid = "{G}";
    data.ExtraBlock.assign(c.extra.begin(), c.extra.end());
    std::vector<std::uint8_t> file = EncodeUninstallFile(data);
    UninstallData read = DecodeUninstallFile(file.data(), file.size());
    RemovalPlan plan = BuildRemovalPlan(read, Inputs());
    // Counts the steps because a plan without an uninstall key would pass the loop with nothing
    // checked. One is expected in each case: the mark moves the step to the other root and does
    // not add a second.
    int found = 0;
    for (const RemovalStep& step : plan.Steps) {
      if (step.Kind != RemovalKind::UninstallKey) continue;
      ++found;
      EXPECT_EQ(step.Root, c.root) << c.fault;
    }
    EXPECT_EQ(found, 1) << c.fault;
  }
}

// A small file system and registry in memory.
class FakeSystem : public RemovalActions {
 public:
  std::set<std::string> Files, Folders, Busy;
  std::map<std::string, std::set<std::string>> Keys;  // "ROOT\\subkey" -> value names
  std::vector<std::string> Applied, ScheduledFolders;
  std::size_t LastDone = 0, LastTotal = 0;

  static std::string KeyName(const RemovalStep& step) {
    return std::string(RegistryRootName(step.Root)) + "\\" + step.Path;
  }

  // Looks at any depth below the folder. The added backslash keeps neighbours out: C:\a\app2
  // starts with the text C:\a\app but does not lie in it.
  bool HoldsAnything(const std::string& folder) const {
    auto below = [&](const std::string& path) { return path.rfind(folder + "\\", 0) == 0; };
    return std::any_of(Files.begin(), Files.end(), below) ||
           std::any_of(Folders.begin(), Folders.end(), below);
  }

  StepOutcome Apply(const RemovalStep& step) override {
    Applied.push_back(DescribeStep(step));
    switch (step.Kind) {
      case RemovalKind::File:
      case RemovalKind::DataFile:
      case RemovalKind::Program:
        if (!Files.count(step.Path)) return StepOutcome::Missing;
        // A file in use stays in Files, so its folder still counts as filled and answers NotEmpty.
        // The scheduling test relies on this to see the folders scheduled after the file.
        if (Busy.count(step.Path)) return StepOutcome::Scheduled;
        Files.erase(step.Path);
        return StepOutcome::Done;
      case RemovalKind::Folder:
        if (!Folders.count(step.Path)) return StepOutcome::Missing;
        if (HoldsAnything(step.Path)) return StepOutcome::NotEmpty;
        Folders.erase(step.Path);
        return StepOutcome::Done;
      case RemovalKind::RegistryValue: {
        auto key = Keys.find(KeyName(step));
        // The erase is test and removal in one: it returns 0 when the key has no value of that
        // name. The check for end() must come first, since an absent key has no set to erase from.
        if (key == Keys.end() || !key->second.erase(step.ValueName)) return StepOutcome::Missing;
        return StepOutcome::Done;
      }
      case RemovalKind::RegistryKey:
      case RemovalKind::UninstallKey: {
        auto key = Keys.find(KeyName(step));
        if (key == Keys.end()) return StepOutcome::Missing;
        // A recorded key is kept while it still has values, which may be someone else's. The
        // uninstall key goes together with its own values, such as DisplayName; a subkey keeps
        // either kind in place.
        if (step.Kind == RemovalKind::RegistryKey && !key->second.empty()) return StepOutcome::NotEmpty;
        for (const auto& [name, values] : Keys)
          if (name.rfind(key->first + "\\", 0) == 0) return StepOutcome::NotEmpty;
        Keys.erase(key);
        return StepOutcome::Done;
      }
    }
    return StepOutcome::Failed;
  }
  // Notes the request and accepts it but leaves Folders alone, as a scheduled folder is still
  // there until the restart.
  bool ScheduleFolder(const std::string& path) override {
    ScheduledFolders.push_back(path);
    return true;
  }
  // The count may repeat but must not fall. LastDone outlives a run, so a test that runs a plan
  // twice on one system has to set it back to 0 in between.
  void Progress(std::size_t done, std::size_t total, const RemovalStep*) override {
    EXPECT_GE(done, LastDone);
    LastDone = done;
    LastTotal = total;
  }
};

// The demo product as installed, with the registry keys it created.
FakeSystem InstalledDemo() {
  FakeSystem system;
  const std::string menu = "C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
  // The sets also hold neighbours that must survive: another shortcut on the desktop, the value
  // "Other" in Run and the Software key. Software is empty once Anzhuang is gone, so Apply would
  // delete it if asked; that it remains shows the plan has no step for it.
  system.Folders = {"C:\\Program Files", "C:\\Program Files\\演示", "C:\\Program Files\\演示\\app",
                    menu, menu + "\\演示", "C:\\Users\\me\\Desktop"};
  system.Files = {"C:\\Program Files\\演示\\readme.txt", "C:\\Program Files\\演示\\app\\demo.bat",
                  menu + "\\演示\\演示.lnk", "C:\\Users\\me\\Desktop\\演示.lnk", kProgram, kDataFile,
                  "C:\\Users\\me\\Desktop\\other program.lnk"};
  system.Keys["HKEY_CURRENT_USER\\Software"] = {};
  system.Keys["HKEY_CURRENT_USER\\Software\\Anzhuang"] = {};
  system.Keys["HKEY_CURRENT_USER\\Software\\Anzhuang\\Demo"] = {"InstallPath", "Runs"};
  system.Keys["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"] = {"演示", "Other"};
  system.Keys["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
              "{11111111-2222-3333-4444-555555555555}"] = {"DisplayName", "UninstallString"};
  return system;
}

TEST(RemovalRun, EverythingRecordedGoesAndNothingElse) {
  FakeSystem system = InstalledDemo();
  RemovalPlan plan = BuildRemovalPlan(DemoInstall(), Inputs());
  RemovalReport report = RunRemovalPlan(plan, system);

  const std::string menu = "C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
  EXPECT_EQ(system.Folders, (std::set<std::string>{"C:\\Program Files", menu, "C:\\Users\\me\\Desktop"}));
  EXPECT_EQ(system.Files, std::set<std::string>{"C:\\Users\\me\\Desktop\\other program.lnk"});
  // The size has to be checked before the lookups below: operator[] on a map adds an absent key
  // with an empty set, so a deleted Software key would be recreated there and its comparison would
  // pass.
  EXPECT_EQ(system.Keys.size(), 2u);
  EXPECT_EQ(system.Keys["HKEY_CURRENT_USER\\Software"], std::set<std::string>{});
  EXPECT_EQ(system.Keys["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"],
            std::set<std::string>{"Other"});
  EXPECT_TRUE(report.KeptFolders.empty());
  EXPECT_TRUE(report.Scheduled.empty());
  EXPECT_TRUE(report.Failed.empty());
  EXPECT_FALSE(report.RestartNeeded());
  EXPECT_EQ(system.LastDone, plan.Steps.size());
  EXPECT_EQ(system.LastTotal, plan.Steps.size());
}

TEST(RemovalRun, AUsersOwnFileKeepsItsFolderAndItIsNamedOnce) {
  FakeSystem system = InstalledDemo();
  // Neither the folder nor the file was recorded, so no step names them. They make app answer
  // NotEmpty, and app, still present, does the same to the product folder.
  system.Folders.insert("C:\\Program Files\\演示\\app\\我的");
  system.Files.insert("C:\\Program Files\\演示\\app\\我的\\文档.txt");
  RemovalReport report = RunRemovalPlan(BuildRemovalPlan(DemoInstall(), Inputs()), system);

  EXPECT_TRUE(system.Files.count("C:\\Program Files\\演示\\app\\我的\\文档.txt"));
  EXPECT_FALSE(system.Files.count("C:\\Program Files\\演示\\app\\demo.bat"));
  EXPECT_FALSE(system.Files.count(kProgram));
  // The recorded folder holding the user's folder is named; the product
  // folder above it, kept for the same reason, is not named again.
  EXPECT_EQ(report.KeptFolders, TextList{"C:\\Program Files\\演示\\app"});
  EXPECT_TRUE(system.Folders.count("C:\\Program Files\\演示"));
  EXPECT_FALSE(report.RestartNeeded());
}

TEST(RemovalRun, AFileInUseIsScheduledWithItsFoldersAndTheUserIsTold) {
  FakeSystem system = InstalledDemo();
  system.Busy.insert("C:\\Program Files\\演示\\app\\demo.bat");
  RemovalReport report = RunRemovalPlan(BuildRemovalPlan(DemoInstall(), Inputs()), system);

  EXPECT_FALSE(system.Files.count("C:\\Program Files\\演示\\readme.txt"));
  // The order runs from the inside out, because a folder can be deleted at the restart only after
  // what it holds. The program and data file are not busy and go at once, so they are not listed.
  EXPECT_EQ(report.Scheduled, (TextList{"C:\\Program Files\\演示\\app\\demo.bat",
                                        "C:\\Program Files\\演示\\app", "C:\\Program Files\\演示"}));
  EXPECT_EQ(system.ScheduledFolders, (TextList{"C:\\Program Files\\演示\\app", "C:\\Program Files\\演示"}));
  EXPECT_TRUE(report.KeptFolders.empty());
  EXPECT_TRUE(report.RestartNeeded());
  std::string message = ClosingMessage(ReadUninstallTexts(""), "演示", report);
  EXPECT_NE(message.find("重新启动"), std::string::npos) << message;
}

TEST(RemovalRun, SecondRunFindsNothingAndChangesNothing) {
  FakeSystem system = InstalledDemo();
  RemovalPlan plan = BuildRemovalPlan(DemoInstall(), Inputs());
  RunRemovalPlan(plan, system);
  FakeSystem after = system;
  system.LastDone = 0;
  // Each step now finds its target gone and answers Missing, which must count as neither kept,
  // scheduled nor failed.
  RemovalReport again = RunRemovalPlan(plan, system);
  EXPECT_EQ(system.Files, after.Files);
  EXPECT_EQ(system.Folders, after.Folders);
  EXPECT_EQ(system.Keys, after.Keys);
  EXPECT_TRUE(again.KeptFolders.empty() && again.Scheduled.empty() && again.Failed.empty());
}

TEST(UninstallTexts, BuiltInTextsAndTheStoredLanguageTable) {
  UninstallTexts builtIn = ReadUninstallTexts("");
  EXPECT_EQ(FormatText(builtIn.Question, "演示"), "确定要完全移除“演示”及其所有组件吗？");

  // An item whose text holds blanks is quoted as a whole, identifier included, while a bare one
  // ends at the blank. FormatText puts the product's name in place of %s.
  UninstallTexts english = ReadUninstallTexts(
      "001=x \"068=Remove %s completely?\" 067=Uninstall \"070=%s was removed.\" 0711=no");
  EXPECT_EQ(FormatText(english.Question, "Demo"), "Remove Demo completely?");
  EXPECT_EQ(FormatText(english.Done, "Demo"), "Demo was removed.");
  EXPECT_EQ(english.Progress, builtIn.Progress);  // not in the table
  EXPECT_EQ(english.Restart, builtIn.Restart);    // "0711" is another identifier
}

TEST(UninstallTexts, ClosingMessageNamesKeptFoldersAndFailuresAndCutsLongLists) {
  RemovalReport report;
  report.KeptFolders = {"C:\\演示\\文档"};
  // Of the twelve names f0 to f11 eight are shown, so f7 is the last and f8 the first left out. f8
  // works as a probe because no other name begins with it; f1 would also be found in f10.
  for (int i = 0; i < 12; ++i) report.Failed.push_back("C:\\f" + std::to_string(i));
  std::string message = ClosingMessage(ReadUninstallTexts(""), "演示", report);
  EXPECT_EQ(message.rfind("“演示”已经从您的计算机中移除。", 0), 0u) << message;
  EXPECT_NE(message.find("C:\\演示\\文档"), std::string::npos);
  EXPECT_NE(message.find("C:\\f7"), std::string::npos);
  EXPECT_EQ(message.find("C:\\f8"), std::string::npos);
  EXPECT_NE(message.find("……"), std::string::npos);
  // Nothing was scheduled, so the message must not ask for a restart, even though folders were
  // kept and removals failed.
  EXPECT_EQ(message.find("重新启动"), std::string::npos);
}

}  // namespace
}  // namespace anz
