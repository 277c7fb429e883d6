// The manifest reader: TOML in, a BuildPlan out. Every value is checked for
// its type, every table for unknown keys, every text for GBK, and every
// source file for its existence; each error names the manifest line and the
// field.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include <toml++/toml.h>

#include "build/BuildPlan.h"
#include "common/IconFile.h"
#include "common/HostPaths.h"
#include "common/ManifestFields.h"
#include "config/CommaList.h"
#include "config/SettingNames.h"
#include "engine/InstallScope.h"
#include "ui/core/ChoicePages.h"
#include "text/Encoding.h"
#include "text/GbkText.h"

namespace anz::tools {
namespace s = anz::setting;
namespace {

// The article is part of each name because the results end messages such as "expected a table,
// found an integer". The default covers the TOML date and time types.
const char* TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    default: return "a date or time";
  }
}

// Why a destination would take its files somewhere other than below the
// folder it names, or empty. A forward slash separates folders on Windows
// too, and a folder named by dots climbs out unseen; a drive, another colon
// or a leading backslash make it absolute, which only the root
// "指定安装位置\" asks for in so many words.
std::string DestinationFault(const std::string& gbk) {
  // Gives the reason in GBK, so callers pass it through GbkToUtf8 before it joins an error
  // message. Searching bytes for a slash is enough: the second byte of a GBK character is 0x40 or
  // higher, and a slash is 0x2F.
  if (gbk.find('/') != std::string::npos) return "a slash: folders are separated by backslashes";
  constexpr std::string_view kAbsoluteRoot = "指定安装位置\\";
  // Folding serves the comparison alone; the rest is cut from the text as given and keeps its
  // case.
  const bool absolute = FoldAscii(gbk).starts_with(kAbsoluteRoot);
  const std::string rest = absolute ? gbk.substr(kAbsoluteRoot.size()) : gbk;
  if (!absolute && rest.starts_with("\\"))
    return "a leading backslash makes it absolute; write an absolute folder as '指定安装位置\\D:\\Games'";
  TextList pieces;
  SplitText(rest, "\\", pieces);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    // Catches "..", but also "." and ". .", since Windows drops trailing dots and spaces from
    // names. In app\..\x the second piece holds nothing but dots, so the destination is refused.
    if (piece.find_first_not_of(". ") == std::string::npos)
      return "the folder \"" + piece + "\" would climb out of the folders before it";
    // A drive counts only as the first piece after the absolute root, and only as a letter and a
    // colon. 指定安装位置\D:\Games leaves "D:" and "Games" and passes; "D:Games", which would mean the
    // drive's current folder, is seven bytes long and is refused below.
    const bool drive = absolute && i == 0 && !rest.starts_with("\\") && piece.size() == 2 && piece[1] == ':' &&
                       std::isalpha(static_cast<unsigned char>(piece[0]));
    if (piece.find(':') != std::string::npos && !drive)
      return "a drive or colon in \"" + piece + "\"; write an absolute folder as '指定安装位置\\D:\\Games'";
  }
  return {};
}

// Tells texts that mean something on the target machine from names of source files here.
// C:\Tools\a.exe, a \\server path, and texts with a percent sign, a bracket or "://" count as
// verbatim; bin/a.exe does not, and neither does C:/a.exe, since the drive test wants a backslash.
bool LooksVerbatim(const std::string& text) {
  bool drive = text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
               text[2] == '\\';
  return drive || text.starts_with("\\\\") || text.find('%') != std::string::npos ||
         text.find('[') != std::string::npos || text.find("://") != std::string::npos;
}

// Upper case, without prefix or leading zeros: 255 gives "FF" and 0 gives "0". Sixteen digits are
// the most a 64-bit value needs, so the buffer is large enough.
std::string HexText(std::uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
  return buffer;
}

// An empty text is not hexadecimal; callers that allow one test for it first. The cast matters
// because GBK bytes above 0x7F can be negative as char, which isxdigit does not accept.
bool IsHex(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c));
  });
}

// Holds the parsed document and the plan growing from it. The Read methods each take one part of
// root_ and append to plan_; later ones look things up in what earlier ones added. The first
// problem throws through Fail, so a half-filled plan never reaches the caller. A reader serves one
// Read.
class ManifestReader {
 public:
  // base_ is made absolute and normalised once, so source paths built on it can be compared as
  // text and do not depend on the current folder later.
  explicit ManifestReader(const fs::path& manifest)
      : manifest_(manifest), base_(fs::absolute(manifest).parent_path().lexically_normal()),
        latestTime_(SourceDateEpoch()) {}

  // The order of the steps below is part of the result: file items must exist before settings,
  // components and shortcuts refer to them, and the checks at the end need the finished
  // configuration. Items are also stored in the order they are added.
  BuildPlan Read() {
    std::string text;
    try {
      text = ReadWholeFile(manifest_);
    } catch (const std::exception& e) {
      // Rethrown as ManifestError, so an unreadable manifest reaches the caller as the same type
      // as a faulty one.
      throw ManifestError(e.what());
    }
    try {
      root_ = toml::parse(text, PathToUtf8(manifest_));
    } catch (const toml::parse_error& e) {
      const auto& where = e.source().begin;
      // A syntax error belongs to no field, so the message has just the position and the parser's
      // description.
      throw ManifestError(Location(where.line, where.column) + std::string(e.description()));
    }
    // Only the top-level names are checked here. "page" holds one table per page with its fields,
    // while "pages" is the array that lists the enabled ones.
    CheckKeys(root_, "", {"product", "setup", "page", "pages", "uninstaller", "languages", "build",
                          "files", "folders", "support_files", "registry", "shortcuts",
                          "components", "settings"});
    // First, because the compression mode is written into the settings later and decides the
    // default block size.
    ReadBuildOptions();
    ReadProductFiles();
    ReadFolders();
    // Before settings, components and languages, so that a file listed here with its own kind or
    // builder_path is found by them.
    ReadSupportFiles();
    ReadSettings();
    ReadComponents();
    ReadLanguageFile();
    ReadRegistry();
    ReadShortcuts();
    // After the typed fields but before the checks, so that values given through raw settings are
    // checked as well.
    ReadRawSettings();
    CheckFolderDefaults();
    FillUninstallerPlace();
    // The derived GUID depends on the product name, which a raw setting may also supply, so this
    // follows both kinds of settings.
    ReadGuid();
    ReadIcons();
    CheckUserScope();
    // A member is not moved implicitly on return; without std::move the whole plan would be
    // copied. The reader's own plan is no longer usable afterwards.
    return std::move(plan_);
  }

 private:
  // ---- errors and typed access ----

  std::string Location(std::uint32_t line, std::uint32_t column) const {
    return PathToUtf8(manifest_) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
  }

  // Every error about a field ends here. A null node gives the manifest's name without a line, for
  // values that have no place in the document. Being noreturn, it can end a function that must
  // return a value, as in RegistryType.
  [[noreturn]] void Fail(const toml::node* node, const std::string& field, const std::string& message) const {
    std::string where = node ? Location(node->source().begin.line, node->source().begin.column)
                             : PathToUtf8(manifest_) + ": ";
    throw ManifestError(where + field + ": " + message);
  }

  // The top level has an empty name, so its keys stand alone: "" and "files" give "files", while
  // "files[2]" and "source" give "files[2].source".
  static std::string Join(const std::string& table, std::string_view key) {
    return table.empty() ? std::string(key) : table + "." + std::string(key);
  }

  // Without this check a misspelt optional key would be ignored in silence and its default used.
  // The allowed names are listed in the message to help find the right spelling.
  void CheckKeys(const toml::table& table, const std::string& where,
                 std::initializer_list<std::string_view> allowed) const {
    for (const auto& [key, value] : table) {
      if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
        std::string list;
        for (std::string_view name : allowed) list += (list.empty() ? "" : ", ") + std::string(name);
        Fail(&value, Join(where, key.str()), "unknown key (known here: " + list + ")");
      }
    }
  }

  // Null in gives null out, so the result of get() can be passed straight in: an absent table is
  // fine, a value of another type is an error. The pointer leads into root_ and lives as long as
  // it.
  const toml::table* Table(const toml::node* node, const std::string& field) const {
    if (!node) return nullptr;
    if (!node->is_table()) Fail(node, field, std::string("expected a table, found ") + TypeName(*node));
    return node->as_table();
  }

  const toml::array* Array(const toml::node* node, const std::string& field) const {
    if (!node) return nullptr;
    if (!node->is_array()) Fail(node, field, std::string("expected an array, found ") + TypeName(*node));
    return node->as_array();
  }

  // An array of tables ([[files]] and the like); each element checked.
  std::vector<const toml::table*> Tables(const toml::node* node, const std::string& field) const {
    std::vector<const toml::table*> tables;
    const toml::array* array = Array(node, field);
    if (!array) return tables;
    // The index is within the array, so Table has a node to work on and the pointers collected
    // here are not null. Numbering starts at 0: the third [[files]] entry is files[2] in messages.
    for (std::size_t i = 0; i < array->size(); ++i)
      tables.push_back(Table(array->get(i), field + "[" + std::to_string(i) + "]"));
    return tables;
  }

  std::string Utf8(const toml::node& node, const std::string& field) const {
    if (!node.is_string()) Fail(&node, field, std::string("expected a string, found ") + TypeName(node));
    return std::string(node.as_string()->get());
  }

  // The configuration stores its texts in GBK, so those pass through here. A character outside GBK
  // is an error rather than being replaced, which would change a name unnoticed.
  std::string Gbk(const toml::node& node, const std::string& field) const {
    std::string utf8 = Utf8(node, field);
    std::optional<std::string> gbk = Utf8ToGbk(utf8);
    if (!gbk) Fail(&node, field, "\"" + utf8 + "\" holds a character that GBK cannot represent");
    return *gbk;
  }

  // The fallback is for an absent key; a key written with an empty text gives the empty text.
  std::string GbkOr(const toml::table& table, std::string_view key, const std::string& where,
                    std::string fallback = "") const {
    const toml::node* node = table.get(key);
    return node ? Gbk(*node, Join(where, key)) : fallback;
  }

  bool Bool(const toml::node& node, const std::string& field) const {
    if (!node.is_boolean()) Fail(&node, field, std::string("expected true or false, found ") + TypeName(node));
    return node.as_boolean()->get();
  }

  // Both limits are allowed values. Callers choose them so that the cast that follows loses
  // nothing, such as 0..255 before a cast to std::uint8_t.
  std::int64_t Integer(const toml::node& node, const std::string& field, std::int64_t low,
                       std::int64_t high) const {
    if (!node.is_integer()) Fail(&node, field, std::string("expected an integer, found ") + TypeName(node));
    std::int64_t value = node.as_integer()->get();
    if (value < low || value > high)
      Fail(&node, field, std::to_string(value) + " is outside " + std::to_string(low) + ".." + std::to_string(high));
    return value;
  }

  // A missing key has no position of its own, so the error points at the table that should hold
  // it.
  const toml::node& Required(const toml::table& table, std::string_view key, const std::string& where) const {
    const toml::node* node = table.get(key);
    if (!node) Fail(&table, Join(where, key), "missing");
    return *node;
  }

  // ---- sources ----

  fs::path SourcePath(const toml::node& node, const std::string& field) const {
    // Turns a source text into an absolute, normalised path. Backslashes become slashes so a
    // manifest written with Windows paths also works elsewhere. An absolute path replaces the base
    // when joined. With the base /work, bin\..\a.exe becomes /work/a.exe, equal to what a.exe
    // gives, and FindItem relies on that. Normalising works on the text alone and resolves no
    // links.
    std::string text = Utf8(node, field);
    if (text.empty()) Fail(&node, field, "empty source path");
    std::replace(text.begin(), text.end(), '\\', '/');
    return fs::absolute(base_ / PathFromUtf8(text)).lexically_normal();
  }

  fs::path ExistingFile(const toml::node& node, const std::string& field) const {
    fs::path path = SourcePath(node, field);
    // With an error code the test answers false instead of throwing, so a path that cannot be
    // examined is also reported with its manifest line.
    std::error_code error;
    if (!fs::is_regular_file(path, error)) Fail(&node, field, "no such file: " + PathToUtf8(path));
    return path;
  }

  // The stored builder-side path: `builder_path` when given, else the
  // source path relative to the manifest's folder. The runtime only takes
  // the file name from it (and, for a component file, its folder's name)
  // and matches settings and shortcuts against it; it is never empty, so a
  // shortcut with an empty target still means the first folder item.
  std::string StoredPath(const toml::table& table, const std::string& where, const fs::path& source) const {
    if (const toml::node* node = table.get("builder_path")) return Gbk(*node, Join(where, "builder_path"));
    std::optional<std::string> gbk = Utf8ToGbk(StoredPathOf(source, base_));
    if (!gbk) Fail(&table, where, "the path " + PathToUtf8(source) + " holds a character that GBK cannot represent");
    return *gbk;
  }

  // The one place that adds file items. It appends to the item list and to Sources together, which
  // keeps Sources[i] the file behind item i; adding to one alone would pair later items with the
  // wrong files. Index is the position the item is about to take.
  std::size_t AddFileItem(TCOMPILE_FILE_DATA item, const fs::path& source) {
    item.Index = static_cast<std::int32_t>(plan_.Config.FileItems().size());
    plan_.Config.FileItems().push_back(std::move(item));
    plan_.Sources.push_back(source);
    return plan_.Sources.size() - 1;
  }

  // The first file item of one of `kinds` whose source is `source`.
  std::optional<std::size_t> FindItem(const fs::path& source, std::initializer_list<std::uint8_t> kinds) const {
    // Paths are compared as text, so both sides must be normalised in the same way. Folder items
    // have an empty source and are passed over. The kinds matter because one file may be in the
    // plan twice, say as a product file and as a support file.
    const auto& items = plan_.Config.FileItems();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!plan_.Sources[i].empty() && plan_.Sources[i] == source &&
          std::find(kinds.begin(), kinds.end(), items[i].Kind) != kinds.end())
        return i;
    return std::nullopt;
  }

  // Fills what all kinds of file share; a product file still needs its folder, system filter and
  // flags from the caller. The source must already be known to exist, since file_size throws
  // otherwise.
  TCOMPILE_FILE_DATA FileItemFrom(const toml::table& entry, const std::string& where, const fs::path& source,
                                  std::uint8_t kind) const {
    TCOMPILE_FILE_DATA item;
    item.Kind = kind;
    item.Path = StoredPath(entry, where, source);
    item.Size = static_cast<std::int64_t>(fs::file_size(source));
    item.FileTime = TimeOf(entry, where, source);
    return item;
  }

  // An explicit time is stored as given, as a number of days, and the SOURCE_DATE_EPOCH cap does
  // not touch it. Otherwise the file's own time is used under that cap, and an item without a
  // source gets 0.
  double TimeOf(const toml::table& entry, const std::string& where, const fs::path& source) const {
    if (const toml::node* node = entry.get("time")) {
      if (!node->is_number()) Fail(node, Join(where, "time"), std::string("expected a number of days, found ") + TypeName(*node));
      return node->value<double>().value();
    }
    return source.empty() ? 0.0 : FileTimeOf(source, latestTime_);
  }

  // Without the key an item gets kFlagOverwrite. An array replaces that default instead of adding
  // to it, so flags = [] gives 0. Names and integers may be mixed; their bits are combined.
  std::uint16_t Flags(const toml::table& entry, const std::string& where) const {
    const toml::array* array = Array(entry.get("flags"), Join(where, "flags"));
    if (!array) return kFlagOverwrite;
    std::uint16_t flags = 0;
    for (std::size_t i = 0; i < array->size(); ++i) {
      const toml::node& node = *array->get(i);
      std::string field = Join(where, "flags") + "[" + std::to_string(i) + "]";
      if (node.is_integer()) {
        flags |= static_cast<std::uint16_t>(Integer(node, field, 0, 0xFFFF));
        continue;
      }
      std::string name = Utf8(node, field);
      auto known = std::find_if(FileFlagNames().begin(), FileFlagNames().end(),
                                [&](const FlagName& flag) { return flag.name == name; });
      if (known == FileFlagNames().end()) {
        std::string list;
        for (const FlagName& flag : FileFlagNames()) list += (list.empty() ? "" : ", ") + std::string(flag.name);
        Fail(&node, field, "unknown flag \"" + name + "\" (known: " + list + ")");
      }
      flags |= known->bit;
    }
    return flags;
  }

  // One string is stored as written; an array is joined by commas without quoting, so ["a", "b"]
  // and "a,b" store the same text.
  std::string OsFilter(const toml::table& entry, const std::string& where) const {
    const toml::node* node = entry.get("os");
    if (!node) return "";
    std::string field = Join(where, "os");
    if (node->is_string()) return Gbk(*node, field);
    const toml::array* array = Array(node, field);
    std::string text;
    for (std::size_t i = 0; i < array->size(); ++i) {
      std::string version = Gbk(*array->get(i), field + "[" + std::to_string(i) + "]");
      text += (text.empty() ? "" : ",") + version;
    }
    return text;
  }

  // The check runs on the GBK text that will be stored, so what is judged is what the setup gets.
  std::string Destination(const toml::table& entry, std::string_view key, const std::string& where) const {
    std::string dest = Gbk(Required(entry, key, where), Join(where, key));
    if (dest.empty()) Fail(entry.get(key), Join(where, key), "an empty destination");
    if (std::string fault = DestinationFault(dest); !fault.empty())
      Fail(entry.get(key), Join(where, key), "the destination leaves its folder: " + GbkToUtf8(fault));
    return dest;
  }

  // ---- the parts of the manifest ----

  void ReadBuildOptions() {
    // Without a [build] table the defaults in BuildPlan stand, and they agree with each other:
    // zlib with blocks of 1 MiB.
    const toml::table* build = Table(root_.get("build"), "build");
    if (!build) return;
    CheckKeys(*build, "build", {"compression", "block_size", "volume_size", "setup_icon", "form", "scope", "arch"});
    if (const toml::node* node = build->get("compression"))
      plan_.Mode = static_cast<CompressMode>(Integer(*node, "build.compression", 0, 2));
    // The default depends on the mode just read: 8 MiB for CompressMode::Unpack, 1 MiB for the
    // others. It has to come before block_size, which overrides it.
    plan_.BlockSize = DefaultBlockSize(plan_.Mode);
    if (const toml::node* node = build->get("block_size"))
    {
      // From 4 KiB to 256 MiB; the upper limit is 268435456 and still fits an int.
      plan_.BlockSize = static_cast<std::size_t>(Integer(*node, "build.block_size", 4096, 256 << 20));
      plan_.BlockSizeGiven = true;
    }
    if (const toml::node* node = build->get("volume_size")) {
      // The upper limit is one byte below 4 GiB. One self-contained program is asked for by
      // leaving the key out.
      plan_.VolumeSize = static_cast<std::uint64_t>(Integer(*node, "build.volume_size", 0, 0xFFFFFFFFll));
      if (plan_.VolumeSize < kMinVolumeSize)
        Fail(node, "build.volume_size", "a volume must hold at least 65536 bytes (64 KiB)");
    }
    if (const toml::node* node = build->get("scope")) {
      // Only the spelling is checked here and nothing goes into the plan; CheckUserScope later
      // takes the scope from the finished configuration.
      const std::string scope = Utf8(*node, "build.scope");
      if (scope != "machine" && scope != "user" && scope != "either")
        Fail(node, "build.scope", "\"machine\", \"user\" or \"either\", not \"" + scope + "\"");
    }
    if (const toml::node* node = build->get("arch")) {
      const std::string arch = Utf8(*node, "build.arch");
      const std::optional<Architecture> parsed = ParseArchitecture(arch);
      if (!parsed) Fail(node, "build.arch", "\"x86\" or \"x64\", not \"" + arch + "\"");
      plan_.Arch = *parsed;
      // Keeps a chosen x86 apart from the default x86, which the value of Arch alone cannot show.
      plan_.ArchGiven = true;
    }
    if (const toml::node* node = build->get("form")) {
      const std::string form = Utf8(*node, "build.form");
      // Read last because the conflict check needs the volume size already in the plan.
      if (form == "resource") plan_.Form = SetupForm::Resource;
      else if (form != "appended") Fail(node, "build.form", "\"appended\" or \"resource\", not \"" + form + "\"");
      if (plan_.Form == SetupForm::Resource && plan_.VolumeSize != 0)
        Fail(node, "build.form", "the resource form is one program: it takes no volume_size");
    }
  }

  // A setup that may install for the current user alone, without
  // administrator rights, cannot hold what needs the machine.
  void CheckUserScope() const {
    // Runs after all other parts, as files, registry items, shortcuts or raw settings may be what
    // needs the rights. When the manifest has no build.scope key to point at, the error has the
    // manifest's name and no line.
    if (!OffersScope(ScopeSetting(plan_.Config), InstallScope::User)) return;
    const std::string problems = UserScopeProblems(plan_.Config);
    if (problems.empty()) return;
    const toml::table* build = Table(root_.get("build"), "build");
    Fail(build ? build->get("scope") : nullptr, "build.scope",
         "a setup that installs for the current user cannot hold what needs administrator rights:\n" +
             GbkToUtf8(problems));
  }

  // The icons the builder puts into the setup and uninstall programs: their
  // files must be icon files.
  void ReadIcons() {
    // An absent key and an empty text both give an empty path, which leaves the program its own
    // icon.
    auto icon = [&](const char* table, const char* key) -> fs::path {
      const toml::table* t = Table(root_.get(table), table);
      const toml::node* node = t ? t->get(key) : nullptr;
      std::string field = std::string(table) + "." + key;
      if (!node || Utf8(*node, field).empty()) return {};
      fs::path file = ExistingFile(*node, field);
      try {
        std::string bytes = ReadWholeFile(file);
        // The parsed icon is thrown away. Parsing it now lets a broken file be reported with the
        // manifest line that names it.
        ReadIconFile(Bytes(bytes.begin(), bytes.end()));
      } catch (const std::exception& e) {
        Fail(node, field, e.what());
      }
      return file;
    };
    plan_.SetupIcon = icon("build", "setup_icon");
    plan_.UninstallerIcon = icon("uninstaller", "icon");
  }

  // Entries become items in the order written. An entry is either a folder item, marked by the key
  // "folder", or a file with a source and a destination; each form has its own list of keys, so a
  // "source" next to "folder" is refused.
  void ReadProductFiles() {
    auto entries = Tables(root_.get("files"), "files");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const toml::table& entry = *entries[i];
      std::string where = "files[" + std::to_string(i) + "]";
      if (entry.contains("folder")) {
        CheckKeys(entry, where, {"folder", "flags", "os", "time"});
        TCOMPILE_FILE_DATA item;
        item.Kind = kProductFolder;
        item.Folder = Destination(entry, "folder", where);
        item.OsFilter = OsFilter(entry, where);
        // A folder has no content to measure; an empty file gets 0 here, so -1 keeps the two
        // apart.
        item.Size = -1;
        item.FileTime = TimeOf(entry, where, {});
        item.Flags = Flags(entry, where);
        AddFileItem(std::move(item), {});
        continue;
      }
      CheckKeys(entry, where, {"source", "dest", "flags", "os", "time", "builder_path"});
      // The existence check has to come before FileItemFrom, which asks the file for its size and
      // time.
      fs::path source = ExistingFile(Required(entry, "source", where), where + ".source");
      TCOMPILE_FILE_DATA item = FileItemFrom(entry, where, source, kProductFile);
      item.Folder = Destination(entry, "dest", where);
      item.OsFilter = OsFilter(entry, where);
      item.Flags = Flags(entry, where);
      AddFileItem(std::move(item), source);
    }
  }

  // Expands each entry into ordinary product file items, so shortcuts and settings can refer to a
  // file found this way just as to one from [[files]].
  void ReadFolders() {
    auto entries = Tables(root_.get("folders"), "folders");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const toml::table& entry = *entries[i];
      std::string where = "folders[" + std::to_string(i) + "]";
      CheckKeys(entry, where, {"source", "dest", "recursive", "flags", "os"});
      const toml::node& sourceNode = Required(entry, "source", where);
      fs::path folder = SourcePath(sourceNode, where + ".source");
      std::error_code error;
      // Checked before the walk, since iterating over a missing folder would throw an error
      // without a manifest line.
      if (!fs::is_directory(folder, error)) Fail(&sourceNode, where + ".source", "no such folder: " + PathToUtf8(folder));
      bool recursive = entry.contains("recursive") ? Bool(*entry.get("recursive"), where + ".recursive") : true;
      AddFolderTree(entry, where, folder, Destination(entry, "dest", where), recursive);
    }
  }

  // Files of `folder` in name order, then its subfolders in name order.
  void AddFolderTree(const toml::table& entry, const std::string& where, const fs::path& folder,
                     const std::string& dest, bool recursive) {
    // The order in which a directory is listed is not specified. Sorting files and folders gives
    // the items the same order and Index on every run over the same tree. Entries that are neither
    // folders nor regular files are left out, and a folder without files adds no item.
    std::vector<fs::path> files, folders;
    for (const fs::directory_entry& child : fs::directory_iterator(folder)) {
      if (child.is_directory()) folders.push_back(child.path());
      else if (child.is_regular_file()) files.push_back(child.path());
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& file : files) {
      TCOMPILE_FILE_DATA item;
      item.Kind = kProductFile;
      std::optional<std::string> path = Utf8ToGbk(StoredPathOf(file, base_));
      // The names come from the disk and have no line of their own, so the error points at the
      // [[folders]] entry and quotes the path.
      if (!path) Fail(&entry, where + ".source", PathToUtf8(file) + ": a name that GBK cannot represent");
      item.Path = *path;
      item.Folder = dest;
      item.OsFilter = OsFilter(entry, where);
      item.Size = static_cast<std::int64_t>(fs::file_size(file));
      item.FileTime = FileTimeOf(file, latestTime_);
      // Flags and system filter come from the entry, so all files of the tree share them.
      item.Flags = Flags(entry, where);
      AddFileItem(std::move(item), file);
    }
    if (!recursive) return;
    for (const fs::path& sub : folders) {
      std::optional<std::string> name = Utf8ToGbk(PathToUtf8(sub.filename()));
      if (!name) Fail(&entry, where + ".source", PathToUtf8(sub) + ": a name that GBK cannot represent");
      const std::string subDest = dest + "\\" + *name;
      // Names found on disk were not covered by the check on "dest", and other systems allow names
      // that Windows reads differently. A folder a:b below app gives app\a:b and is refused for
      // its colon.
      if (std::string fault = DestinationFault(subDest); !fault.empty())
        Fail(&entry, where + ".source", PathToUtf8(sub) + ": a folder name that leaves its folder: " + GbkToUtf8(fault));
      AddFolderTree(entry, where, sub, subDest, true);
    }
  }

  // Each entry adds an item of its own, without looking for an earlier one with the same source. A
  // support file has no destination or flags, so those keys are unknown here.
  void ReadSupportFiles() {
    auto entries = Tables(root_.get("support_files"), "support_files");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const toml::table& entry = *entries[i];
      std::string where = "support_files[" + std::to_string(i) + "]";
      CheckKeys(entry, where, {"source", "kind", "time", "builder_path"});
      fs::path source = ExistingFile(Required(entry, "source", where), where + ".source");
      std::uint8_t kind = kSupportFile;
      if (const toml::node* node = entry.get("kind")) {
        std::string name = Utf8(*node, where + ".kind");
        if (name == "component") kind = kComponentFile;
        else if (name == "language") kind = kLanguageFile;
        else if (name != "support") Fail(node, where + ".kind", "expected \"support\", \"component\" or \"language\"");
      }
      AddFileItem(FileItemFrom(entry, where, source, kind), source);
    }
  }

  // A support file named by a setting: its builder-side path, adding a
  // support item for it unless one exists.
  std::string SupportFileValue(const toml::node& node, const std::string& field) {
    // An empty text sets an empty value and adds no file.
    if (Utf8(node, field).empty()) return "";
    fs::path source = ExistingFile(node, field);
    // Any of the three kinds will do, so a file already carried as a component or language file is
    // not added again.
    if (auto found = FindItem(source, {kSupportFile, kComponentFile, kLanguageFile}))
      return plan_.Config.FileItems()[*found].Path;
    // The empty table stands for "no time and no builder_path", so both are derived from the file
    // itself.
    toml::table none;
    TCOMPILE_FILE_DATA item = FileItemFrom(none, field, source, kSupportFile);
    // Copied before the item is moved from on the next line.
    std::string path = item.Path;
    AddFileItem(std::move(item), source);
    return path;
  }

  // A reference to a product file: the builder-side path of the [[files]]
  // item with that source. Absolute Windows paths, URLs and texts with
  // macros are stored as written.
  std::string ProductFileValue(const toml::node& node, const std::string& field) const {
    // Looks up and never adds: the file must already be an item, which is why [[files]] and
    // [[folders]] are read first. The result is the item's stored path, so a builder_path given
    // there is what the setting or shortcut receives. Empty text is passed on for the caller to
    // judge.
    std::string gbk = Gbk(node, field);
    if (gbk.empty() || LooksVerbatim(gbk)) return gbk;
    fs::path source = SourcePath(node, field);
    if (auto found = FindItem(source, {kProductFile})) return plan_.Config.FileItems()[*found].Path;
    Fail(&node, field, "\"" + Utf8(node, field) + "\" names no product file of [[files]] or [[folders]]");
  }

  // A string is stored as written, so a manifest may give the setting's own wording; a boolean
  // picks one of the two texts.
  std::string YesNo(const toml::node& node, const std::string& field, std::string_view yes, std::string_view no) const {
    if (node.is_string()) return Gbk(node, field);
    return std::string(Bool(node, field) ? yes : no);
  }

  // Accepts the finished text or a table from which that text is put together.
  std::string SearchValue(const toml::node& node, const std::string& field) const {
    if (node.is_string()) return Gbk(node, field);
    const toml::table* table = Table(&node, field);
    CheckKeys(*table, field, {"registry_key", "registry_value", "prompt_if_not_found", "quit_if_not_found",
                              "prompt", "scan_drives", "marker_files", "scan_setup_folder_first"});
    // An absent flag counts as false; the texts stored are "-1" for true and "0" for false.
    auto flag = [&](std::string_view key) -> std::string {
      const toml::node* value = table->get(key);
      return value && Bool(*value, Join(field, key)) ? "-1" : "0";
    };
    TextList markers;
    if (const toml::array* array = Array(table->get("marker_files"), Join(field, "marker_files")))
      for (std::size_t i = 0; i < array->size(); ++i)
        markers.push_back(Gbk(*array->get(i), Join(field, "marker_files") + "[" + std::to_string(i) + "]"));
    // The items have no names, so their order is the format: an absent key still fills its place
    // with an empty text or "0". The marker files are a list within the list, written as one text
    // first and then stored as a single item, which keeps the last flag in eighth place.
    TextList items = {GbkOr(*table, "registry_key", field), GbkOr(*table, "registry_value", field),
                      flag("prompt_if_not_found"), flag("quit_if_not_found"), GbkOr(*table, "prompt", field),
                      flag("scan_drives"), WriteCommaList(markers), flag("scan_setup_folder_first")};
    return WriteCommaList(items);
  }

  // Serves both the file and the URL form. The caption may be missing but the target may not; a
  // file has to match a product file, while a URL is stored as text.
  std::string CaptionValue(const toml::node& node, const std::string& field, bool file) {
    if (node.is_string()) return Gbk(node, field);
    const toml::table* table = Table(&node, field);
    std::string_view second = file ? "file" : "url";
    CheckKeys(*table, field, {"caption", second});
    std::string caption = GbkOr(*table, "caption", field);
    const toml::node& target = Required(*table, second, field);
    std::string value = file ? ProductFileValue(target, Join(field, second)) : Gbk(target, Join(field, second));
    return WriteCommaList({caption, value});
  }

  std::string LanguageNamesValue(const toml::node& node, const std::string& field) const {
    if (node.is_string()) return Gbk(node, field);
    const toml::array* array = Array(&node, field);
    TextList names;
    for (std::size_t i = 0; i < array->size(); ++i)
      names.push_back(Gbk(*array->get(i), field + "[" + std::to_string(i) + "]"));
    return WriteCommaList(names);
  }

  // The form decides which TOML types a field takes and how its text is made. The File form may
  // add an item to the plan, so this method and AddFieldsOf are not const.
  std::string FieldValue(const ManifestField& entry, const toml::node& node, const std::string& field) {
    switch (entry.form) {
      case FieldForm::Text: return Gbk(node, field);
      case FieldForm::YesFlag: return YesNo(node, field, setting::kYes, "否");
      case FieldForm::EnableFlag: return YesNo(node, field, setting::kEnabled, "禁用");
      case FieldForm::File: return SupportFileValue(node, field);
      case FieldForm::Search: return SearchValue(node, field);
      case FieldForm::CaptionFile: return CaptionValue(node, field, true);
      case FieldForm::CaptionUrl: return CaptionValue(node, field, false);
      case FieldForm::LanguageNames: return LanguageNamesValue(node, field);
      case FieldForm::Compression: return std::to_string(static_cast<int>(plan_.Mode));
    }
    return "";
  }

  // Pages lie one level deeper: "page.welcome" loses its first five characters and is looked up as
  // "welcome" in [page]. Other names are top-level tables. Null means the table is absent.
  const toml::table* FieldTable(std::string_view name) const {
    std::string field(name);
    if (name.starts_with("page.")) {
      const toml::table* pages = Table(root_.get("page"), "page");
      return pages ? Table(pages->get(name.substr(5)), field) : nullptr;
    }
    return Table(root_.get(name), field);
  }

  // The allowed keys are collected from ManifestFields, so a field added there is accepted without
  // a change here. The keys added by hand are those that other methods read, such as guid in
  // ReadGuid and file in ReadLanguageFile.
  void CheckFieldTables() const {
    std::map<std::string, std::vector<std::string_view>> keysOf;
    for (const ManifestField& entry : ManifestFields()) keysOf[std::string(entry.table)].push_back(entry.key);
    keysOf["product"].push_back("guid");
    keysOf["languages"].push_back("file");
    // Replaces the collected list and repeats the one in ReadBuildOptions; a new key of [build]
    // has to be added in both places or it is refused.
    keysOf["build"] = {"compression", "block_size", "volume_size", "setup_icon", "form", "scope", "arch"};
    for (const auto& [name, keys] : keysOf) {
      const toml::table* table = FieldTable(name);
      if (!table) continue;
      for (const auto& [key, value] : *table)
        if (std::find(keys.begin(), keys.end(), key.str()) == keys.end()) {
          std::string list;
          for (std::string_view known : keys) list += (list.empty() ? "" : ", ") + std::string(known);
          Fail(&value, Join(name, key.str()), "unknown key (known here: " + list + ")");
        }
    }
    // The loop above goes by known names and would pass over a table such as [page.welcom]; this
    // one starts from what the manifest holds.
    if (const toml::table* pages = Table(root_.get("page"), "page"))
      for (const auto& [key, value] : *pages)
        if (!keysOf.contains("page." + std::string(key.str())))
          Fail(&value, "page." + std::string(key.str()), "unknown page (pages: welcome, agreement, readme, "
               "start_menu, components, install_folder, tasks, ready, progress, finish)");
  }

  // Without "pages" no page is enabled. The order of the array has no effect, as ReadSettings goes
  // through PageNames() in its own order.
  std::set<std::string_view> EnabledPages() const {
    std::set<std::string_view> enabled;
    const toml::array* pages = Array(root_.get("pages"), "pages");
    if (!pages) return enabled;
    for (std::size_t i = 0; i < pages->size(); ++i) {
      std::string field = "pages[" + std::to_string(i) + "]";
      std::string name = Utf8(*pages->get(i), field);
      auto known = std::find_if(PageNames().begin(), PageNames().end(), [&](const PageName& p) { return p.id == name; });
      if (known == PageNames().end()) Fail(pages->get(i), field, "unknown page \"" + name + "\"");
      // The set holds views, so it must take the id from PageNames(); a view of the local `name`
      // would dangle after this round. A failed insert shows a page listed twice.
      if (!enabled.insert(known->id).second) Fail(pages->get(i), field, "page \"" + name + "\" listed twice");
    }
    return enabled;
  }

  // Appends without looking for an earlier setting with the same section and key.
  void AddSetting(std::string_view section, std::uint8_t kind, std::string_view key, std::string value) {
    plan_.Config.SectionItems().push_back({std::string(section), kind, std::string(key), std::move(value)});
  }

  // Settings are written in the order of ManifestFields, whatever the order in the manifest. A
  // field left out writes nothing, except the compression mode.
  void AddFieldsOf(std::string_view table) {
    const toml::table* values = FieldTable(table);
    for (const ManifestField& entry : ManifestFields()) {
      if (entry.table != table) continue;
      const toml::node* node = values ? values->get(entry.key) : nullptr;
      // Written even when the key or the whole table is missing, so the configuration states the
      // mode the plan will be built with.
      if (entry.form == FieldForm::Compression) {
        AddSetting(entry.section, entry.kind, entry.name, std::to_string(static_cast<int>(plan_.Mode)));
        continue;
      }
      if (!node) continue;
      AddSetting(entry.section, entry.kind, entry.name, FieldValue(entry, *node, Join(std::string(table), entry.key)));
    }
  }

  // Both checks run before the first setting is added, so a misspelt key or page is reported ahead
  // of any fault in a value.
  void ReadSettings() {
    CheckFieldTables();
    std::set<std::string_view> enabled = EnabledPages();
    AddFieldsOf("product");
    AddFieldsOf("setup");
    for (const PageName& page : PageNames()) {
      // The marker, with an empty key and value, is what enables a page, and it precedes the
      // page's fields. The fields of a page that is not enabled are still stored.
      if (enabled.contains(page.id)) AddSetting(page.section, kPageMarker, "", "");
      AddFieldsOf("page." + std::string(page.id));
    }
    AddFieldsOf("uninstaller");
    AddFieldsOf("languages");
    AddFieldsOf("build");
  }

  // A component may have no source: it then carries only its name, its size and what to check.
  void ReadComponents() {
    auto entries = Tables(root_.get("components"), "components");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const toml::table& entry = *entries[i];
      std::string where = "components[" + std::to_string(i) + "]";
      CheckKeys(entry, where, {"name", "source", "builder_path", "when", "size", "check_key", "check_value",
                               "spare1", "spare2", "spare3"});
      TCOMPILE_COMPONENT_DATA component;
      component.Name = Gbk(Required(entry, "name", where), where + ".name");
      if (const toml::node* node = entry.get("source")) {
        fs::path source = ExistingFile(*node, where + ".source");
        std::optional<std::size_t> found = FindItem(source, {kComponentFile});
        // A file already listed as a component is used again instead of being stored twice. The
        // position is kept rather than a reference, as adding an item may move the list in memory.
        if (!found) found = AddFileItem(FileItemFrom(entry, where, source, kComponentFile), source);
        component.FilePath = plan_.Config.FileItems()[*found].Path;
        // The field has 32 bits, so larger files are capped: 3221225472 bytes (3 GiB) are stored
        // as 2147483647. An explicit "size" below replaces the value.
        component.Size = static_cast<std::int32_t>(std::min<std::int64_t>(plan_.Config.FileItems()[*found].Size, INT32_MAX));
      }
      if (const toml::node* node = entry.get("size"))
        component.Size = static_cast<std::int32_t>(Integer(*node, where + ".size", 0, INT32_MAX));
      if (const toml::node* node = entry.get("when")) {
        std::string when = Utf8(*node, where + ".when");
        if (when != "before" && when != "after") Fail(node, where + ".when", "expected \"before\" or \"after\"");
        component.When = when == "after" ? 1 : 0;
      } else {
        // Leaving the key out means the same as "after".
        component.When = 1;
      }
      component.CheckKey = GbkOr(entry, "check_key", where);
      component.CheckValue = GbkOr(entry, "check_value", where);
      if (!component.CheckValue.empty() && component.CheckKey.empty())
        Fail(&entry, where + ".check_value", "a value to check needs a check_key");
      component.Spare1 = GbkOr(entry, "spare1", where);
      component.Spare2 = GbkOr(entry, "spare2", where);
      component.Spare3 = GbkOr(entry, "spare3", where);
      plan_.Config.ComponentItems().push_back(std::move(component));
    }
  }

  // Adds the file unless it is already carried as a language file; the same file as a support item
  // does not count, since its kind differs.
  void ReadLanguageFile() {
    const toml::table* languages = Table(root_.get("languages"), "languages");
    const toml::node* node = languages ? languages->get("file") : nullptr;
    if (!node) return;
    fs::path source = ExistingFile(*node, "languages.file");
    if (FindItem(source, {kLanguageFile})) return;
    toml::table none;
    AddFileItem(FileItemFrom(none, "languages.file", source, kLanguageFile), source);
  }

  // An absent type means a string. Integers up to 255 pass through unchanged, for types that have
  // no name here.
  std::uint8_t RegistryType(const toml::table& entry, const std::string& where) const {
    const toml::node* node = entry.get("type");
    if (!node) return 0;
    if (node->is_integer()) return static_cast<std::uint8_t>(Integer(*node, where + ".type", 0, 255));
    std::string type = Utf8(*node, where + ".type");
    if (type == "string") return 0;
    if (type == "dword") return 1;
    if (type == "binary") return 2;
    Fail(node, where + ".type", "expected \"string\", \"dword\" or \"binary\"");
  }

  // The data is stored as text for every type. A dword written as the integer 255 becomes "FF";
  // written as a string it must already be hexadecimal, so "FF" is kept and "0x10" is refused for
  // its x. An empty string is refused for a dword but allowed for binary, where "0A1" fails for
  // its odd length.
  std::string RegistryData(const toml::table& entry, const std::string& where, std::uint8_t type) const {
    const toml::node* node = entry.get("data");
    if (!node) return "";
    std::string field = where + ".data";
    if (type == 1 && node->is_integer()) return HexText(static_cast<std::uint64_t>(Integer(*node, field, 0, 0xFFFFFFFFll)));
    std::string data = Gbk(*node, field);
    if (type == 1 && (!IsHex(data) || data.size() > 8))
      Fail(node, field, "a dword is given as up to eight hexadecimal digits (or an integer)");
    if (type == 2 && !data.empty() && (!IsHex(data) || data.size() % 2 != 0))
      Fail(node, field, "binary data is given as pairs of hexadecimal digits");
    return data;
  }

  void ReadRegistry() {
    static constexpr std::string_view kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                  "HKEY_USERS", "HKEY_CURRENT_CONFIG"};
    auto entries = Tables(root_.get("registry"), "registry");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const toml::table& entry = *entries[i];
      std::string where = "registry[" + std::to_string(i) + "]";
      CheckKeys(entry, where, {"key", "name", "type", "data", "extra", "display"});
      std::string key = Gbk(Required(entry, "key", where), where + ".key");
      // Without a backslash find gives npos and the whole key is taken, so a bare root key passes.
      // Short forms such as HKLM are not in the list and are refused.
      std::string root = key.substr(0, key.find('\\'));
      if (std::none_of(std::begin(kRoots), std::end(kRoots), [&](std::string_view r) { return SameText(r, root); }))
        Fail(entry.get("key"), where + ".key", "the key must begin with a root key name such as HKEY_LOCAL_MACHINE");
      TCOMPILE_REG_DATA item;
      // The stored path has a display name in front of the root key, with a default when the
      // manifest gives none; the root check above is made on the key alone.
      item.KeyPath = GbkOr(entry, "display", where, std::string(kRegistryDisplay)) + "\\" + key;
      item.ValueName = GbkOr(entry, "name", where);
      item.ValueType = RegistryType(entry, where);
      item.ValueData = RegistryData(entry, where, item.ValueType);
      item.Extra = GbkOr(entry, "extra", where);
      plan_.Config.RegistryItems().push_back(std::move(item));
    }
  }

  void ReadShortcuts() {
    auto entries = Tables(root_.get("shortcuts"), "shortcuts");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const toml::table& entry = *entries[i];
      std::string where = "shortcuts[" + std::to_string(i) + "]";
      CheckKeys(entry, where, {"location", "name", "target", "kind", "arguments", "description", "icon"});
      TCOMPILE_SHOTCUT_DATA item;
      item.Location = Gbk(Required(entry, "location", where), where + ".location");
      // The whole first piece is compared, so a location that merely begins with the same
      // characters, such as 桌面2, is refused.
      std::string base = item.Location.substr(0, item.Location.find('\\'));
      if (!SameText(base, "开始菜单") && !SameText(base, "桌面") && !SameText(base, "快速启动栏"))
        Fail(entry.get("location"), where + ".location", "must begin with 开始菜单, 桌面 or 快速启动栏");
      item.Name = Gbk(Required(entry, "name", where), where + ".name");
      // The kind is read before the target because it decides whether a target is needed and what
      // it may be.
      if (const toml::node* node = entry.get("kind")) {
        std::string kind = Utf8(*node, where + ".kind");
        if (kind == "link") item.Kind = 0;
        else if (kind == "url") item.Kind = 1;
        else if (kind == "link_if_target") item.Kind = 2;
        else Fail(node, where + ".kind", "expected \"link\", \"url\" or \"link_if_target\"");
      }
      const toml::node* target = entry.get("target");
      if (!target && item.Kind != 2) Fail(&entry, where + ".target", "missing");
      if (target) {
        // A URL is stored as text; the other kinds refer to a product file by its source. Only
        // link_if_target may have an absent or empty target.
        item.Target = item.Kind == 1 ? Gbk(*target, where + ".target") : ProductFileValue(*target, where + ".target");
        if (item.Target.empty() && item.Kind != 2) Fail(target, where + ".target", "an empty target");
      }
      item.Arguments = GbkOr(entry, "arguments", where);
      item.Description = GbkOr(entry, "description", where);
      if (const toml::node* icon = entry.get("icon")) item.IconFile = ProductFileValue(*icon, where + ".icon");
      plan_.Config.ShortcutItems().push_back(std::move(item));
    }
  }

  // A direct way into the configuration: section, key and kind are stored without being compared
  // with known names. An absent text is stored empty and an absent kind as 0.
  void ReadRawSettings() {
    auto entries = Tables(root_.get("settings"), "settings");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const toml::table& entry = *entries[i];
      std::string where = "settings[" + std::to_string(i) + "]";
      CheckKeys(entry, where, {"section", "key", "value", "kind"});
      std::uint8_t kind = entry.contains("kind") ? static_cast<std::uint8_t>(Integer(*entry.get("kind"), where + ".kind", 0, 255)) : 0;
      AddSetting(GbkOr(entry, "section", where), kind, GbkOr(entry, "key", where), GbkOr(entry, "value", where));
    }
  }

  // A default folder that the wizard's Next would refuse: where the box is
  // read-only the user could never go on, and elsewhere it is a mistake.
  void CheckFolderDefaults() const {
    // Finds the place to point at in an error. The value may have come from a raw setting instead,
    // and then the result is null and the message has no line.
    auto node = [&](std::string_view table, const char* key) -> const toml::node* {
      const toml::table* values = FieldTable(table);
      return values ? values->get(key) : nullptr;
    };
    const TCompileInfo& config = plan_.Config;
    // Judged only when the configuration has a value; with an empty one the check is skipped.
    if (!config.GetValue(s::kStartMenuPage, s::kStartMenuFolderName).empty()) {
      std::string problem = StartMenuFolderProblem(config.GetStartMenuFolderName());
      if (!problem.empty())
        Fail(node("page.start_menu", "folder"), "page.start_menu.folder",
             "\"" + GbkToUtf8(config.GetStartMenuFolderName()) + "\": " + GbkToUtf8(problem));
    }
    if (!config.GetValue(s::kInstallFolderPage, s::kDefaultInstallPath).empty()) {
      // The macros stand for folders on the system drive.
      const std::string folder = config.GetDefaultInstallPath([](const std::string& name) {
        // The real folders are not known while building, but the shape of the path can still be
        // judged: SYSTEMDRIVE becomes C: and a macro named PROGRAMFILES would become
        // C:\PROGRAMFILES. The error quotes the value with its macros, as the manifest has it.
        return name == "SYSTEMDRIVE" ? std::string("C:") : "C:\\" + name;
      });
      std::string problem = InstallFolderProblem(folder);
      if (!problem.empty())
        Fail(node("page.install_folder", "default"), "page.install_folder.default",
             "\"" + GbkToUtf8(config.GetValue(s::kInstallFolderPage, s::kDefaultInstallPath)) + "\": " +
                 GbkToUtf8(problem));
    }
  }

  // An enabled uninstaller without a name or a folder would be written to
  // a drive's root as ".exe": give it the name and folder the examples use.
  void FillUninstallerPlace() {
    TCompileInfo& config = plan_.Config;
    if (!config.IsUninstallerEnabled()) return;
    auto fill = [&](std::string_view key, std::string_view value) {
      // A value that was given is kept; name and folder are filled independently of each other.
      if (!config.GetValue(s::kCompile, key).empty()) return;
      config.SetValue(s::kCompile, key, value);  // an empty value given
      // Reading the value back shows whether SetValue found an item to change. If it is still
      // empty there was none, and a new setting is added.
      if (config.GetValue(s::kCompile, key).empty()) AddSetting(s::kCompile, 2, key, std::string(value));
    };
    fill(s::kUninstallerName, s::kDefaultUninstallerName);
    fill(s::kUninstallerFolder, s::kDefaultUninstallerFolder);
  }

  // A given GUID is stored as written once its form is checked. A derived one follows the product
  // name, so a product that is to keep its GUID through a change of name has to state it in the
  // manifest.
  void ReadGuid() {
    const toml::table* product = Table(root_.get("product"), "product");
    std::string guid;
    if (const toml::node* node = product ? product->get("guid") : nullptr) {
      guid = Gbk(*node, "product.guid");
      if (!IsGuidText(guid)) Fail(node, "product.guid", "expected a GUID such as 0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0 (no braces)");
    } else {
      guid = DeriveProductGuid(plan_.Config.GetProductName());
    }
    plan_.Config.SetProductGuid(guid);
  }

  fs::path manifest_;
  // The manifest's folder, absolute: the start of relative source paths and of the paths stored
  // for the files.
  fs::path base_;
  std::optional<std::int64_t> latestTime_;  // SOURCE_DATE_EPOCH
  // Owns every node that the methods above point to, so it must not change once reading has begun.
  toml::table root_;
  BuildPlan plan_;
};

}  // namespace

BuildPlan ReadManifest(const fs::path& manifest) { return ManifestReader(manifest).Read(); }

std::string DeriveProductGuid(const std::string& productName) {
  // Two FNV-1a hashes with different starting values give the 128 bits.
  auto hash = [&](std::uint64_t value) {
    // The fixed text and each constant below are part of the result: changing one would give every
    // product without a stated GUID a new one. Bytes are taken as unsigned because GBK bytes above
    // 0x7F would otherwise be sign-extended where char is signed, and the hash would differ
    // between platforms.
    for (unsigned char c : "anzhuang product:" + productName) {
      value ^= c;
      value *= 0x100000001B3ull;
    }
    return value;
  };
  // The second starting value is the first with its 32-bit halves exchanged; both hashes run over
  // the same bytes.
  std::uint64_t high = hash(0xCBF29CE484222325ull), low = hash(0x84222325CBF29CE4ull);
  // The third group then begins with 5: final bits of 0xABCD become 0x5BCD.
  high = (high & ~0xF000ull) | 0x5000ull;                           // version nibble
  // The two top bits become 10, so the fourth group begins with 8, 9, A or B.
  low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;      // variant bits
  char text[40];
  // The first hash gives the groups of 8, 4 and 4 digits, the second its top 16 bits and its lower
  // 48. That makes 36 characters and the final zero, which fit the 40 bytes.
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

// Thirty-two digits and four dashes make 36 characters; a GUID in braces has 38 and fails at once.
// Digits may be in either case.
bool IsGuidText(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace anz::tools
