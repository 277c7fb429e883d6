/*
 * Sorts a package's configuration items into TOML lines and prints them in a fixed order. Run
 * calls ReadSettings first, which sends settings items to pages_, tables_ or raw_; the Write
 * methods then append to the one stream out_, with raw_ last. Values pass through ValueOf and its
 * helpers, which give a typed form only where the stored text can be recovered from it, and
 * otherwise a plain string or nothing, which makes the item a raw setting. File sources come from
 * layout_, which shares its index with config_.FileItems().
 */
#include "inspect/ManifestDump.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

#include "common/ManifestFields.h"
#include "config/CommaList.h"
#include "config/SettingNames.h"
#include "inspect/ExtractLayout.h"
#include "text/Encoding.h"
#include "text/GbkText.h"

namespace anz::tools {
namespace {

// ---- TOML values ----

// A literal string ('...') when the text allows one, for readable
// backslashes; otherwise a basic string with escapes.
std::string Quote(const std::string& utf8) {
  // A TOML literal string has no escapes, so an apostrophe would end it early; control characters
  // take the escaped form too. C:\App stays 'C:\App', while it's becomes "it's".
  bool literal = utf8.find('\'') == std::string::npos;
  for (unsigned char c : utf8)
    if (c < 32 || c == 127) literal = false;
  if (literal) return "'" + utf8 + "'";
  std::string out = "\"";
  // Read as unsigned, the bytes of a multi-byte UTF-8 character are 128 or more, so they pass
  // through unescaped.
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c < 32 || c == 127) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      out += escape;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

// Conversion comes before quoting because the second byte of a GBK character can have the value of
// a backslash, which Quote would escape in the middle of the character.
std::string Text(const std::string& gbk) { return Quote(GbkToUtf8(gbk)); }

// to_chars gives the shortest text that reads back as the same double. TOML would take 45000 for
// an integer, so it becomes 45000.0; a text with a point or an exponent, and inf or nan (found by
// their n or i), is left alone.
std::string Number(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".eE") == std::string::npos && text.find_first_of("ni") == std::string::npos) text += ".0";
  return text;
}

// Items are converted and quoted one by one, so a comma inside an item cannot split it; an empty
// list gives [].
std::string Array(const TextList& gbkItems) {
  std::string out = "[";
  for (std::size_t i = 0; i < gbkItems.size(); ++i) out += (i ? ", " : "") + Text(gbkItems[i]);
  return out + "]";
}

std::string Bool(bool value) { return value ? "true" : "false"; }

// Tells ProductRef which texts may stand without naming a product file: a drive path, a leading
// double backslash, or a %, [ or :// anywhere. C:\a.exe passes; C:a.exe and bin\a.exe do not.
bool LooksVerbatim(const std::string& text) {
  bool drive = text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' && text[2] == '\\';
  return drive || text.starts_with("\\\\") || text.find('%') != std::string::npos ||
         text.find('[') != std::string::npos || text.find("://") != std::string::npos;
}

// ---- the dump ----

class Dumper {
 public:
  Dumper(const TCompileInfo& config, std::uint8_t mode, Architecture arch)
      : config_(config), mode_(mode), arch_(arch), layout_(ExtractLayout(config)) {}

  std::string Run() {
    // Has to run before the writers, which print what it collects.
    ReadSettings();
    out_ << "# Written by setup-inspect dump. Source paths are those of setup-inspect extract:\n"
         << "# put this file in the extract folder to build the same setup again.\n\n";
    // pages is a top-level key: below a [table] header TOML would read it as a key of that table.
    WritePages();
    WriteTables();
    WriteFiles();
    WriteSupportFiles();
    WriteComponents();
    WriteRegistry();
    WriteShortcuts();
    WriteRawSettings();
    return out_.str();
  }

 private:
  // The layout path of the first item of `kinds` whose Path is `path`.
  std::optional<std::string> SourceOf(const std::string& path, std::initializer_list<std::uint8_t> kinds) const {
    const auto& items = config_.FileItems();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].Path == path && std::find(kinds.begin(), kinds.end(), items[i].Kind) != kinds.end())
        return layout_[i];
    return std::nullopt;
  }

  // A product file's source, or the text itself when the builder stores it
  // as written; empty when neither gives the value back.
  std::optional<std::string> ProductRef(const std::string& value) const {
    // The file lookup comes first, so a drive path that names a product file turns into its place
    // in the extract folder. If it names none it is written as it stands, and a bare a.exe that
    // names none gives nothing.
    if (auto source = SourceOf(value, {kProductFile})) return Quote(*source);
    if (value.empty() || LooksVerbatim(value)) return Text(value);
    return std::nullopt;
  }

  // Only the two exact words become a boolean; other text, the empty one included, is kept as a
  // string so that the stored value is not lost.
  std::optional<std::string> Flag(const std::string& value, std::string_view yes, std::string_view no) const {
    if (value == yes) return Bool(true);
    if (value == no) return Bool(false);
    return Text(value);
  }

  // Turns a list of eight items into an inline table. Items 2, 3, 5 and 7 must be -1 or 0, and
  // item 6 is itself a comma list packed into one item. If a condition fails, the whole value is
  // written as a string instead.
  std::optional<std::string> Search(const std::string& value) const {
    TextList items = ReadCommaList(value);
    auto flag = [](const std::string& item) -> std::optional<bool> {
      if (item == "-1") return true;
      if (item == "0") return false;
      return std::nullopt;
    };
    if (items.size() != 8) return Text(value);
    std::optional<bool> flags[] = {flag(items[2]), flag(items[3]), flag(items[5]), flag(items[7])};
    for (auto& f : flags)
      if (!f) return Text(value);
    TextList markers = ReadCommaList(items[6]);
    TextList again = {items[0], items[1], items[2], items[3], items[4], items[5], WriteCommaList(markers), items[7]};
    // Reading a comma list can drop details of how it was written, so the table is used only if
    // writing the items again gives the same bytes.
    if (WriteCommaList(again) != value) return Text(value);
    return "{ registry_key = " + Text(items[0]) + ", registry_value = " + Text(items[1]) +
           ", prompt_if_not_found = " + Bool(*flags[0]) + ", quit_if_not_found = " + Bool(*flags[1]) +
           ", prompt = " + Text(items[4]) + ", scan_drives = " + Bool(*flags[2]) +
           ", marker_files = " + Array(markers) + ", scan_setup_folder_first = " + Bool(*flags[3]) + " }";
  }

  // Expects a caption and a target, in the exact form WriteCommaList produces; other values stay
  // strings. With `file` set, a target that ProductRef cannot express gives nothing, and the item
  // ends up among the raw settings.
  std::optional<std::string> Caption(const std::string& value, bool file) const {
    TextList items = ReadCommaList(value);
    if (items.size() != 2 || WriteCommaList(items) != value) return Text(value);
    if (!file) return "{ caption = " + Text(items[0]) + ", url = " + Text(items[1]) + " }";
    std::optional<std::string> target = ProductRef(items[1]);
    if (!target) return std::nullopt;
    return "{ caption = " + Text(items[0]) + ", file = " + *target + " }";
  }

  // Has three outcomes for ReadSettings: a text is written after the key, an empty text means the
  // item needs no line, and nullopt sends the item to raw_. A quoted value is at least two
  // characters long, so it is not mistaken for the empty case.
  std::optional<std::string> ValueOf(const ManifestField& field, const std::string& value) const {
    switch (field.form) {
      case FieldForm::Text: return Text(value);
      case FieldForm::YesFlag: return Flag(value, setting::kYes, "否");
      case FieldForm::EnableFlag: return Flag(value, setting::kEnabled, "禁用");
      case FieldForm::File: {
        // An empty value names no file, so it is kept as an empty string and not looked up.
        if (value.empty()) return Text(value);
        auto source = SourceOf(value, {kSupportFile, kComponentFile, kLanguageFile});
        return source ? std::optional(Quote(*source)) : std::nullopt;
      }
      case FieldForm::Search: return Search(value);
      case FieldForm::CaptionFile: return Caption(value, true);
      case FieldForm::CaptionUrl: return Caption(value, false);
      case FieldForm::LanguageNames: {
        TextList names = ReadCommaList(value);
        return WriteCommaList(names) == value ? Array(names) : Text(value);
      }
      case FieldForm::Compression:
        // WriteTables writes mode_ as the compression key itself, so an equal stored value needs
        // no second line. A different one is kept as a raw setting.
        return value == std::to_string(mode_) ? std::optional<std::string>("") : std::nullopt;
    }
    return std::nullopt;
  }

  void ReadSettings() {
    std::map<const ManifestField*, bool> used;
    for (const TCOMPILE_INFO_DATA& item : config_.SectionItems()) {
      // A marker with a known section is used up here once. A repeated marker, or one of an
      // unknown section, goes on to the field search and, if no field takes it, to raw_.
      if (item.Kind == kPageMarker && item.Key.empty() && item.Value.empty()) {
        auto page = std::find_if(PageNames().begin(), PageNames().end(),
                                 [&](const PageName& p) { return p.section == item.Section; });
        if (page != PageNames().end() && std::find(pages_.begin(), pages_.end(), page->id) == pages_.end()) {
          pages_.push_back(page->id);
          continue;
        }
      }
      const ManifestField* match = nullptr;
      // A field is used at most once, since TOML forbids a key twice in one table. A second item
      // with the same kind, section and key can only take another matching field; without one it
      // becomes a raw setting.
      for (const ManifestField& field : ManifestFields())
        if (!used[&field] && field.kind == item.Kind && field.section == item.Section && field.name == item.Key) {
          match = &field;
          break;
        }
      std::optional<std::string> value = match ? ValueOf(*match, item.Value) : std::nullopt;
      if (!value) {
        raw_.push_back(&item);
        continue;
      }
      // Marked only after the value could be expressed, so an item that went to raw_ leaves the
      // field free for a later one.
      used[match] = true;
      if (!value->empty()) tables_[std::string(match->table)].push_back(std::string(match->key) + " = " + *value);
    }
  }

  // The ids follow the order of PageNames(), not that of the markers; without pages the line is an
  // empty array.
  void WritePages() {
    TextList ids;
    for (const PageName& page : PageNames())
      if (std::find(pages_.begin(), pages_.end(), page.id) != pages_.end()) ids.emplace_back(page.id);
    out_ << "pages = " << Array(ids) << "\n\n";
  }

  // Adds the keys that do not come from a settings item (guid, compression, arch, language file)
  // before printing, so they follow the lines ReadSettings collected for the same table.
  void WriteTables() {
    tables_["product"].push_back("guid = " + Text(config_.ProductGuid()));
    tables_["build"].push_back("compression = " + std::to_string(mode_));
    // The architecture is the runtime's, not a setting: x86 goes without saying.
    if (arch_ == Architecture::X64) tables_["build"].push_back("arch = \"x64\"");
    const auto& languageFile = std::find_if(config_.FileItems().begin(), config_.FileItems().end(),
                                            [](const TCOMPILE_FILE_DATA& item) { return item.Kind == kLanguageFile; });
    // The distance from begin() is the item's index, which layout_ shares.
    if (languageFile != config_.FileItems().end())
      tables_["languages"].push_back("file = " + Quote(layout_[languageFile - config_.FileItems().begin()]));
    // Only tables named in these lists or in PageNames() are printed: a field put into a new table
    // needs its name added here.
    for (const char* name : {"product", "setup"}) WriteTable(name);
    for (const PageName& page : PageNames()) WriteTable("page." + std::string(page.id));
    for (const char* name : {"uninstaller", "languages", "build"}) WriteTable(name);
  }

  // Uses find, not operator[], so a table without lines gets no header and no entry in the map.
  void WriteTable(const std::string& name) {
    auto found = tables_.find(name);
    if (found == tables_.end()) return;
    out_ << "[" << name << "]\n";
    for (const std::string& line : found->second) out_ << line << "\n";
    out_ << "\n";
  }

  // Each named bit is written by name and cleared from `rest`; the bits left over follow as one
  // number. If only bits 1 and 2 had names, flags of 7 would give the two names and then 4.
  void WriteFileCommon(const TCOMPILE_FILE_DATA& item) {
    out_ << "flags = [";
    std::uint16_t rest = item.Flags;
    bool first = true;
    for (const FlagName& flag : FileFlagNames())
      if (rest & flag.bit) {
        out_ << (first ? "" : ", ") << Quote(std::string(flag.name));
        rest = static_cast<std::uint16_t>(rest & ~flag.bit);
        first = false;
      }
    if (rest) out_ << (first ? "" : ", ") << rest;
    out_ << "]\n";
    if (!item.OsFilter.empty()) {
      TextList versions;
      SplitText(item.OsFilter, ",", versions);
      std::string joined;
      for (const std::string& v : versions) joined += (joined.empty() ? "" : ",") + v;
      // The array form is used only if joining the pieces gives the stored filter back; otherwise
      // the filter is written as one string.
      out_ << "os = " << (joined == item.OsFilter ? Array(versions) : Text(item.OsFilter)) << "\n";
    }
    out_ << "time = " << Number(item.FileTime) << "\n";
  }

  // Folders and files share one [[files]] array in stored order; a folder entry has no source, as
  // it has no content to read.
  void WriteFiles() {
    const auto& items = config_.FileItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
      const TCOMPILE_FILE_DATA& item = items[i];
      if (item.Kind == kProductFolder) {
        out_ << "[[files]]\nfolder = " << Text(item.Folder) << "\n";
      } else if (item.Kind == kProductFile) {
        out_ << "[[files]]\nsource = " << Quote(layout_[i]) << "\ndest = " << Text(item.Folder)
             << "\nbuilder_path = " << Text(item.Path) << "\n";
      } else {
        continue;
      }
      WriteFileCommon(item);
      out_ << "\n";
    }
  }

  // Takes the items WriteFiles skips, so an item appears in one of the two arrays. A kind other
  // than component or language gets no kind key.
  void WriteSupportFiles() {
    const auto& items = config_.FileItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
      const TCOMPILE_FILE_DATA& item = items[i];
      if (item.Kind == kProductFile || item.Kind == kProductFolder) continue;
      out_ << "[[support_files]]\nsource = " << Quote(layout_[i]) << "\n";
      if (item.Kind == kComponentFile) out_ << "kind = 'component'\n";
      if (item.Kind == kLanguageFile) out_ << "kind = 'language'\n";
      out_ << "builder_path = " << Text(item.Path) << "\ntime = " << Number(item.FileTime) << "\n\n";
    }
  }

  void WriteComponents() {
    for (const TCOMPILE_COMPONENT_DATA& item : config_.ComponentItems()) {
      out_ << "[[components]]\nname = " << Text(item.Name) << "\n";
      if (auto source = SourceOf(item.FilePath, {kComponentFile})) out_ << "source = " << Quote(*source) << "\n";
      else if (!item.FilePath.empty()) out_ << "# its file " << Text(item.FilePath) << " is not in the package\n";
      out_ << "size = " << item.Size << "\nwhen = " << (item.When == 1 ? "'after'" : "'before'") << "\n";
      if (!item.CheckKey.empty()) out_ << "check_key = " << Text(item.CheckKey) << "\n";
      if (!item.CheckValue.empty()) out_ << "check_value = " << Text(item.CheckValue) << "\n";
      if (!item.Spare1.empty()) out_ << "spare1 = " << Text(item.Spare1) << "\n";
      if (!item.Spare2.empty()) out_ << "spare2 = " << Text(item.Spare2) << "\n";
      if (!item.Spare3.empty()) out_ << "spare3 = " << Text(item.Spare3) << "\n";
      out_ << "\n";
    }
  }

  // KeyPath holds a display part, then a backslash, then the key: A\Software\X splits into A and
  // Software\X at the first backslash. Without a backslash the whole path is the key and the
  // display part is empty. The display key is written only if it differs from kRegistryDisplay.
  void WriteRegistry() {
    for (const TCOMPILE_REG_DATA& item : config_.RegistryItems()) {
      std::size_t slash = item.KeyPath.find('\\');
      std::string display = slash == std::string::npos ? "" : item.KeyPath.substr(0, slash);
      std::string key = slash == std::string::npos ? item.KeyPath : item.KeyPath.substr(slash + 1);
      out_ << "[[registry]]\nkey = " << Text(key) << "\n";
      if (display != kRegistryDisplay) out_ << "display = " << Text(display) << "\n";
      if (!item.ValueName.empty()) out_ << "name = " << Text(item.ValueName) << "\n";
      const char* types[] = {"'string'", "'dword'", "'binary'"};
      // The names cover types 0 to 2; a higher type is written as its number, which also keeps the
      // index inside the array.
      if (item.ValueType < 3) out_ << "type = " << types[item.ValueType] << "\n";
      else out_ << "type = " << int(item.ValueType) << "\n";
      if (!item.ValueData.empty()) out_ << "data = " << Text(item.ValueData) << "\n";
      if (!item.Extra.empty()) out_ << "extra = " << Text(item.Extra) << "\n";
      out_ << "\n";
    }
  }

  void WriteShortcuts() {
    const char* kinds[] = {"'link'", "'url'", "'link_if_target'"};
    for (const TCOMPILE_SHOTCUT_DATA& item : config_.ShortcutItems()) {
      out_ << "[[shortcuts]]\nlocation = " << Text(item.Location) << "\nname = " << Text(item.Name) << "\n";
      if (item.Kind < 3) out_ << "kind = " << kinds[item.Kind] << "\n";
      // A url target is no file, so it skips the lookup. For other kinds a target that ProductRef
      // cannot express is still written as text, with a remark for the reader.
      if (item.Kind == 1) out_ << "target = " << Text(item.Target) << "\n";
      else if (auto target = ProductRef(item.Target)) out_ << "target = " << *target << "\n";
      else out_ << "target = " << Text(item.Target) << "  # names no file of the package\n";
      if (!item.Arguments.empty()) out_ << "arguments = " << Text(item.Arguments) << "\n";
      if (!item.Description.empty()) out_ << "description = " << Text(item.Description) << "\n";
      if (!item.IconFile.empty()) {
        auto icon = ProductRef(item.IconFile);
        out_ << "icon = " << (icon ? *icon : Text(item.IconFile)) << "\n";
      }
      out_ << "\n";
    }
  }

  // Writes all four parts of the item, so nothing depends on a field table knowing it.
  void WriteRawSettings() {
    for (const TCOMPILE_INFO_DATA* item : raw_)
      out_ << "[[settings]]\nsection = " << Text(item->Section) << "\nkey = " << Text(item->Key)
           << "\nvalue = " << Text(item->Value) << "\nkind = " << int(item->Kind) << "\n\n";
  }

  // Not copied, and raw_ points at its items: the configuration must outlive the Dumper and stay
  // unchanged meanwhile.
  const TCompileInfo& config_;
  std::uint8_t mode_;
  Architecture arch_;
  std::vector<std::string> layout_;
  std::vector<std::string_view> pages_;
  // Finished "key = value" lines by table name, in the order they were added.
  std::map<std::string, std::vector<std::string>> tables_;
  std::vector<const TCOMPILE_INFO_DATA*> raw_;
  std::ostringstream out_;
};

}  // namespace

// A Dumper serves one Run, because its tables and stream are filled but not reset.
std::string DumpManifest(const TCompileInfo& config, std::uint8_t compressMode, Architecture arch) {
  return Dumper(config, compressMode, arch).Run();
}

}  // namespace anz::tools
