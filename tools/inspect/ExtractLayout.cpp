#include "inspect/ExtractLayout.h"

#include <set>

#include "inspect/CarriedPrograms.h"
#include "text/Encoding.h"
#include "text/GbkText.h"

namespace anz::tools {
namespace {

// CON, NUL, COM1, LPT1 and the rest: with or without an extension, Windows
// opens the device instead of a file.
bool IsDeviceName(const std::string& name) {
  std::string base = FoldAscii(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9';
}

// A GBK path segment as a UTF-8 file name that stays in the folder it is
// put in: the separators of both systems, the drive colon and the other
// characters Windows file names cannot hold become "_"; trailing dots and
// blanks, which Windows drops, are dropped, so nothing is left of "." and
// ".."; a device name gets "_" in front.
std::string SafeSegment(const std::string& gbk) {
  std::string utf8 = GbkToUtf8(gbk);
  for (char& c : utf8)
    if (c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' || c == '/' || c == '\\' ||
        static_cast<unsigned char>(c) < 32 || c == 127)
      c = '_';
  while (!utf8.empty() && (utf8.back() == '.' || utf8.back() == ' ')) utf8.pop_back();
  return IsDeviceName(utf8) ? "_" + utf8 : utf8;
}

// A folder expression as relative UTF-8 segments: backslashes and slashes
// both separate (Windows takes either); empty segments are dropped, so a
// leading separator does not make the path absolute.
std::string JoinSegments(std::string gbkPath) {
  for (char& c : gbkPath)
    if (c == '/') c = '\\';  // never a GBK trail byte (those begin at 0x40)
  TextList pieces;
  SplitText(gbkPath, "\\", pieces);
  std::string out;
  for (const std::string& piece : pieces) {
    std::string segment = SafeSegment(piece);
    if (!segment.empty()) out += (out.empty() ? "" : "/") + segment;
  }
  return out;
}

std::string Under(const std::string& folder, const std::string& name) {
  if (name.empty()) return folder;
  return folder.empty() ? name : folder + "/" + name;
}

std::string NameOf(const TCOMPILE_FILE_DATA& item, std::size_t index) {
  std::string name = SafeSegment(FileNameOf(item.Path));
  return name.empty() ? "file" + std::to_string(index) : name;
}

std::string PlaceOf(const TCOMPILE_FILE_DATA& item, std::size_t index) {
  switch (item.Kind) {
    case kProductFile: return Under(JoinSegments(item.Folder), NameOf(item, index));
    case kProductFolder: return JoinSegments(item.Folder);
    case kComponentFile: return Under(Under("_support", SafeSegment(FileNameOf(FolderOf(item.Path)))), NameOf(item, index));
    default: return Under("_support", NameOf(item, index));
  }
}

}  // namespace

std::vector<std::string> ExtractLayout(const TCompileInfo& config) {
  std::vector<std::string> layout;
  std::set<std::string> taken;  // folded: Windows file names ignore letter case
  for (const std::string& place : CarriedProgramPlaces()) taken.insert(FoldAscii(place));
  const auto& items = config.FileItems();
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string place = PlaceOf(items[i], i);
    bool folder = items[i].Kind == kProductFolder;
    if (!folder && (place.empty() || !taken.insert(FoldAscii(place)).second))
      place = "_duplicates/" + std::to_string(i) + "/" + NameOf(items[i], i);
    layout.push_back(place);
  }
  return layout;
}

}  // namespace anz::tools
