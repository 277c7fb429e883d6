/*
 * Turns the uninstall data into an ordered list of removal steps and runs that list through a
 * RemovalActions object. BuildRemovalPlan first drops file entries that IsPlainAbsolutePath or
 * IsProtectedFolder rules out, then adds registry values and the keys above them, up to what
 * IsProtectedKey holds back. RunRemovalPlan applies the steps in the given order and relies on it:
 * what happens to a folder that is not empty depends on the results of the steps before it. Paths
 * are compared in normalized form, while the steps carry the recorded spelling.
 */
#include "uninstall/RemovalPlan.h"

#include <algorithm>

namespace anz {
namespace {

struct RootName {
  const char* Name;
  RegistryRoot Root;
};

// Compared in this order, ASCII letters folded; the first equal name wins.
const RootName kRootNames[] = {
    {"HKEY_CLASSES_ROOT", RegistryRoot::ClassesRoot},
    {"HKEY_CURRENT_USER", RegistryRoot::CurrentUser},
    {"HKEY_LOCAL_MACHINE", RegistryRoot::LocalMachine},
    {"HKEY_USERS", RegistryRoot::Users},
    {"HKEY_CURRENT_CONFIG", RegistryRoot::CurrentConfig},
};

// Keys below HKEY_LOCAL_MACHINE or a user's root that Windows and other
// programs share: emptied of our values they still stay. Folded, as
// NormalizedKey gives them; "Software\Wow6432Node\" is read as "Software\".
const char* const kSharedKeys[] = {
    "software\\microsoft",
    "software\\microsoft\\windows",
    "software\\microsoft\\windows\\currentversion",
    "software\\microsoft\\windows\\currentversion\\run",
    "software\\microsoft\\windows\\currentversion\\runonce",
    "software\\microsoft\\windows\\currentversion\\uninstall",
    "software\\microsoft\\windows\\currentversion\\app paths",
    "software\\microsoft\\windows\\currentversion\\explorer",
    "software\\microsoft\\windows\\currentversion\\explorer\\shell folders",
    "software\\microsoft\\windows\\currentversion\\explorer\\user shell folders",
    "software\\microsoft\\windows\\currentversion\\policies",
    "software\\microsoft\\windows\\currentversion\\shell extensions",
    "software\\microsoft\\windows\\currentversion\\shell extensions\\approved",
    "software\\microsoft\\windows nt",
    "software\\microsoft\\windows nt\\currentversion",
    "software\\microsoft\\internet explorer",
    "software\\microsoft\\internet explorer\\main",
    "software\\classes",
    "software\\policies",
    "software\\wow6432node",
    "system\\currentcontrolset",
    "system\\currentcontrolset\\services",
    "system\\currentcontrolset\\control",
    "system\\currentcontrolset\\control\\session manager",
    "system\\currentcontrolset\\control\\session manager\\environment",
};

// The same below HKEY_CLASSES_ROOT or Software\Classes.
const char* const kSharedClassKeys[] = {
    "*",          "*\\shell",         "*\\shellex",           "*\\shellex\\contextmenuhandlers",
    "directory",  "directory\\shell", "directory\\background", "directory\\background\\shell",
    "folder",     "folder\\shell",    "drive",                "drive\\shell",
    "allfilesystemobjects",           "clsid",                "interface",
    "typelib",    "appid",            "applications",         "systemfileassociations",
    "mime",       "mime\\database",   "mime\\database\\content type",
    "protocols",  "wow6432node",      "wow6432node\\clsid",
};

template <std::size_t N>
bool InList(const std::string& key, const char* const (&list)[N]) {
  for (const char* entry : list)
    if (key == entry) return true;
  return false;
}

// Folded, "/" as "\", without empty pieces or trailing separators.
std::string NormalizedPath(std::string_view path) {
  std::string out = FoldAscii(path);
  // Moves by whole characters, so a later byte of a multi-byte character is not looked at by
  // itself.
  for (std::size_t i = 0; i < out.size(); i += CharLengthAt(out, i))
    if (out[i] == '/') out[i] = '\\';
  // Splitting loses the two leading backslashes of a network path, so they are noted here and put
  // back. "//Srv/Data/" becomes "\\srv\data".
  bool unc = out.size() >= 2 && out[0] == '\\' && out[1] == '\\';
  TextList pieces;
  SplitText(out, "\\", pieces);
  return (unc ? "\\\\" : "") + JoinWithBackslash(pieces);
}

std::string NormalizedKey(std::string_view subkey) {
  TextList pieces;
  SplitText(FoldAscii(subkey), "\\", pieces);
  return JoinWithBackslash(pieces);
}

std::size_t PieceCount(std::string_view normalized) {
  TextList pieces;
  SplitText(normalized, "\\", pieces);
  return pieces.size();
}

// True when `inner` lies below `outer`; both normalized.
bool IsBelow(const std::string& inner, const std::string& outer) {
  // The backslash test keeps "c:\app2" from counting as below "c:\app"; the size test keeps a path
  // from being below itself.
  return inner.size() > outer.size() + 1 && inner.compare(0, outer.size(), outer) == 0 &&
         inner[outer.size()] == '\\' && !outer.empty();
}

// The subkey as the registry writer used it: pieces between backslashes,
// empty ones dropped, letters as recorded.
std::string CleanSubkey(std::string_view subkey) {
  TextList pieces;
  SplitText(subkey, "\\", pieces);
  return JoinWithBackslash(pieces);
}

std::string ParentKey(const std::string& subkey) {
  TextList pieces;
  SplitText(subkey, "\\", pieces);
  // An empty parent ends the climb in BuildRemovalPlan, because IsProtectedKey holds a key without
  // pieces to be protected.
  if (pieces.size() <= 1) return std::string();
  pieces.pop_back();
  return JoinWithBackslash(pieces);
}

bool IsDriveRoot(const std::string& normalized) {
  // NormalizedPath has taken the trailing separator away, so "C:\" arrives as "c:".
  return normalized.size() == 2 && normalized[1] == ':' && normalized[0] >= 'a' &&
         normalized[0] <= 'z';
}

RemovalStep Step(RemovalKind kind, const std::string& path,
                 RegistryRoot root = RegistryRoot::CurrentUser, const std::string& valueName = {}) {
  return RemovalStep{kind, path, root, valueName};
}

bool IsShareRoot(const std::string& normalized) {
  if (normalized.rfind("\\\\", 0) != 0) return false;
  // "\\srv" and "\\srv\data" count as roots; "\\srv\data\app" with its three pieces does not.
  return PieceCount(normalized) <= 2;
}

}  // namespace

const char* RegistryRootName(RegistryRoot root) {
  for (const RootName& entry : kRootNames)
    if (entry.Root == root) return entry.Name;
  return "HKEY_CURRENT_USER";
}

RegistryRoot RegistryRootOfKeyPath(std::string_view keyPath) {
  std::size_t first = FindText(keyPath, "\\");
  if (first == std::string_view::npos) return RegistryRoot::CurrentUser;
  std::string_view rest = keyPath.substr(first + 1);
  // When no backslash follows, FindText gives npos and min takes the whole rest.
  // "Label\HKEY_USERS\Acme" yields "HKEY_USERS".
  std::string_view name = rest.substr(0, std::min(rest.size(), FindText(rest, "\\")));
  for (const RootName& entry : kRootNames)
    if (SameText(name, entry.Name)) return entry.Root;
  return RegistryRoot::CurrentUser;
}

std::string RegistrySubkeyOfKeyPath(std::string_view keyPath) {
  return CleanSubkey(CutThrough(CutThrough(keyPath, "\\"), "\\"));
}

std::string RegistryValueNameToWrite(std::string_view name, std::uint8_t valueType) {
  return name == "@" && valueType == 0 ? std::string() : std::string(name);
}

std::string RegistryValueNameToRemove(std::string_view recordedName, bool keyHoldsValueNamedAt) {
  return recordedName == "@" && !keyHoldsValueNamedAt ? std::string() : std::string(recordedName);
}

std::string UninstallSubkeyFor(std::string_view productGuid) {
  TextList pieces;
  SplitText(productGuid, "\\", pieces);
  // The size comparison catches a backslash at either end: "{A}\" splits into one piece but is one
  // byte longer than it.
  bool single = pieces.size() == 1 && pieces[0].size() == productGuid.size();
  if (!single || productGuid == "." || productGuid == "..") return std::string();
  return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::string(productGuid);
}

bool IsPlainAbsolutePath(std::string_view path) {
  std::size_t start;
  if (path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
      path[2] == '\\') {
    start = 3;
  } else if (path.size() >= 3 && path[0] == '\\' && path[1] == '\\') {
    start = 2;
  } else {
    return false;
  }
  std::size_t pieceStart = start;
  // Runs one step past the last byte so that the final piece is checked like the others.
  for (std::size_t i = start; i <= path.size();) {
    if (i == path.size() || path[i] == '\\') {
      std::string_view piece = path.substr(pieceStart, i - pieceStart);
      // An empty piece passes only as the end of a path with one trailing separator: "C:\App\" is
      // accepted, "C:\" and "C:\App\\Bin" are not.
      if (piece.empty() ? i != path.size() || i == start : piece == "." || piece == "..")
        return false;
      pieceStart = i + 1;
      ++i;
      continue;
    }
    // Only single-byte characters are tested, so a byte inside a longer character cannot be taken
    // for a separator or a forbidden sign. A second colon, as in "C:\a.txt:b", fails here.
    std::size_t length = CharLengthAt(path, i);
    if (length == 1) {
      unsigned char c = static_cast<unsigned char>(path[i]);
      if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
          c == '|' || c == '/')
        return false;
    }
    i += length;
  }
  return true;
}

bool IsProtectedFolder(std::string_view path, const TextList& protectedFolders) {
  std::string folder = NormalizedPath(path);
  if (folder.empty() || IsDriveRoot(folder) || IsShareRoot(folder)) return true;
  for (const std::string& system : protectedFolders) {
    std::string normalized = NormalizedPath(system);
    if (normalized.empty()) continue;
    // Protection reaches upwards only. With C:\Users\Me listed, C:\Users is protected but
    // C:\Users\Me\App is not.
    if (normalized == folder || IsBelow(normalized, folder)) return true;
  }
  return false;
}

bool IsProtectedKey(RegistryRoot root, std::string_view subkey) {
  std::string key = NormalizedKey(subkey);
  std::size_t depth = PieceCount(key);
  if (depth == 0) return true;
  // Decided before the depth rule, so a first-level class key that is not in the list may be
  // removed.
  if (root == RegistryRoot::ClassesRoot) return InList(key, kSharedClassKeys);
  if (root == RegistryRoot::Users) {
    if (depth <= 2) return true;  // a user's root and its first level
    // Drops the user's own key name, so that "s-1\software\microsoft" is looked up as
    // "software\microsoft".
    key = CutThrough(key, "\\");
  } else if (depth <= 1) {
    return true;
  }
  // This rewrite has to come before the one for classes: "software\wow6432node\classes\clsid"
  // becomes "software\classes\clsid" and then "clsid", which is in the class list.
  const std::string wow = "software\\wow6432node\\";
  if (key.rfind(wow, 0) == 0) key = "software\\" + key.substr(wow.size());
  const std::string classes = "software\\classes\\";
  if (key.rfind(classes, 0) == 0) return InList(key.substr(classes.size()), kSharedClassKeys);
  return InList(key, kSharedKeys);
}

RemovalPlan BuildRemovalPlan(const UninstallData& data, const RemovalPlanInputs& inputs) {
  RemovalPlan plan;
  const std::string program = NormalizedPath(inputs.ProgramPath);
  const std::string dataFile = NormalizedPath(inputs.DataPath);
  std::vector<std::string> deferredFolders;

  for (auto it = data.FileEntries.rbegin(); it != data.FileEntries.rend(); ++it) {
    const TUNS_FILE_DATA& entry = *it;
    // File entries pass the same folder test, so a file entry that names a protected folder gets
    // no step either.
    if (!IsPlainAbsolutePath(entry.Path) || IsProtectedFolder(entry.Path, inputs.ProtectedFolders)) {
      plan.Refused.push_back(entry.Path);
      continue;
    }
    std::string normalized = NormalizedPath(entry.Path);
    if (entry.Kind == kUnsFolder) {
      // Such a folder cannot be empty before the data file and the program are gone, so its step
      // goes behind theirs. The deferred list keeps the newest-first order.
      if (IsBelow(program, normalized) || IsBelow(dataFile, normalized))
        deferredFolders.push_back(entry.Path);
      else
        plan.Steps.push_back(Step(RemovalKind::Folder, entry.Path));
    } else if (normalized != program && normalized != dataFile) {
      // Both have their own steps near the end; a File step here would remove them early or twice.
      plan.Steps.push_back(Step(RemovalKind::File, entry.Path));
    }
  }

  struct Key {
    RegistryRoot Root;
    std::string Subkey;
    std::string Folded;
    std::size_t Depth;
  };
  std::vector<Key> keys;
  // Adds a key once per root, letter case aside. The spelling met first goes into the step.
  auto addKey = [&keys](RegistryRoot root, const std::string& subkey) {
    std::string folded = NormalizedKey(subkey);
    for (const Key& key : keys)
      if (key.Root == root && key.Folded == folded) return;
    keys.push_back({root, subkey, folded, PieceCount(folded)});
  };
  for (auto it = data.RegistryEntries.rbegin(); it != data.RegistryEntries.rend(); ++it) {
    RegistryRoot root = RegistryRootOfKeyPath(it->KeyPath);
    std::string subkey = RegistrySubkeyOfKeyPath(it->KeyPath);
    const std::string& name = it->ValueName;
    // An empty name created the key alone. Each "@" is a step of its own: a
    // string and an integer item may have written the default value and a
    // value literally named "@" in the same key.
    bool seen = name.empty() || (name != "@" && std::any_of(plan.Steps.begin(), plan.Steps.end(),
                                                            [&](const RemovalStep& s) {
      return s.Kind == RemovalKind::RegistryValue && s.Root == root && SameText(s.Path, subkey) &&
             SameText(s.ValueName, name);
    }));
    if (!seen) plan.Steps.push_back(RemovalStep{RemovalKind::RegistryValue, subkey, root, name});
    // Runs for values already seen and for empty names too. From "Software\Acme\App" under the
    // current user it adds that key and "Software\Acme" and stops at "Software". A value in a
    // shared key such as Run adds no key, since the first test already ends the loop.
    for (std::string key = subkey; !IsProtectedKey(root, key); key = ParentKey(key)) addKey(root, key);
  }
  // Subkeys have to go before their parents, or a parent would still hold them when its turn
  // comes. Keys of equal depth stay in the order they were found.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Key& a, const Key& b) { return a.Depth > b.Depth; });
  for (const Key& key : keys) plan.Steps.push_back(Step(RemovalKind::RegistryKey, key.Subkey, key.Root));

  std::string uninstallKey = UninstallSubkeyFor(data.Header.ProductGuid);
  // Without a usable identifier there is no step, rather than one that names the shared Uninstall
  // key itself.
  if (!uninstallKey.empty())
    plan.Steps.push_back(Step(RemovalKind::UninstallKey, uninstallKey,
                              IsPerUserData(data) ? RegistryRoot::CurrentUser : RegistryRoot::LocalMachine));
  if (IsPlainAbsolutePath(inputs.DataPath)) plan.Steps.push_back(Step(RemovalKind::DataFile, inputs.DataPath));
  if (IsPlainAbsolutePath(inputs.ProgramPath))
    plan.Steps.push_back(Step(RemovalKind::Program, inputs.ProgramPath));
  for (const std::string& folder : deferredFolders) plan.Steps.push_back(Step(RemovalKind::Folder, folder));
  return plan;
}

std::string DescribeStep(const RemovalStep& step) {
  switch (step.Kind) {
    case RemovalKind::RegistryValue:
      return std::string(RegistryRootName(step.Root)) + "\\" + step.Path + " (" + step.ValueName + ")";
    case RemovalKind::RegistryKey:
    case RemovalKind::UninstallKey:
      return std::string(RegistryRootName(step.Root)) + "\\" + step.Path;
    default:
      return step.Path;
  }
}

RemovalReport RunRemovalPlan(const RemovalPlan& plan, RemovalActions& actions) {
  RemovalReport report;
  std::vector<std::string> scheduled;  // normalized paths waiting for the restart
  std::vector<std::string> kept;       // normalized kept folders
  const std::size_t total = plan.Steps.size();
  for (std::size_t i = 0; i < total; ++i) {
    const RemovalStep& step = plan.Steps[i];
    actions.Progress(i, total, &step);
    StepOutcome outcome = actions.Apply(step);
    const bool onDisk = step.Kind == RemovalKind::File || step.Kind == RemovalKind::Folder ||
                        step.Kind == RemovalKind::DataFile || step.Kind == RemovalKind::Program;
    if (outcome == StepOutcome::Scheduled) {
      report.Scheduled.push_back(DescribeStep(step));
      // Registry subkeys stay out of this list, which is searched only for paths inside a folder.
      if (onDisk) scheduled.push_back(NormalizedPath(step.Path));
    } else if (outcome == StepOutcome::Failed) {
      report.Failed.push_back(DescribeStep(step));
    } else if (outcome == StepOutcome::NotEmpty && step.Kind == RemovalKind::Folder) {
      std::string folder = NormalizedPath(step.Path);
      auto inside = [&folder](const std::string& path) { return IsBelow(path, folder); };
      // Works only because inner folders come before outer ones in the plan: their results must be
      // in kept before this folder is judged. A kept folder inside rules out scheduling, since
      // this folder would still hold it after the restart.
      bool keptInside = std::any_of(kept.begin(), kept.end(), inside);
      if (!keptInside && std::any_of(scheduled.begin(), scheduled.end(), inside)) {
        if (actions.ScheduleFolder(step.Path)) {
          report.Scheduled.push_back(step.Path);
          scheduled.push_back(folder);
        } else {
          report.Failed.push_back(step.Path);
        }
      } else {
        // A folder kept only because a kept folder lies in it is not named again.
        if (!keptInside) report.KeptFolders.push_back(step.Path);
        // If C:\App\Data\Logs is kept for its own files, C:\App\Data and C:\App stay as well, but
        // only the innermost is reported.
        kept.push_back(folder);
      }
    }
    // A key that still holds values of others simply stays.
  }
  // The closing call passes no step, so an implementation of Progress has to accept a null
  // pointer.
  actions.Progress(total, total, nullptr);
  return report;
}

}  // namespace anz
