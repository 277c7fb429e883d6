#include "inspect/ExtractLayout.h"

#include <set>

#include "text/Encoding.h"
#include "text/GbkText.h"

namespace anz::tools {
namespace {

// A GBK path segment as a safe UTF-8 file name: characters that Windows
// file names cannot hold become "_"; "." and ".." are dropped.
std::string SafeSegment(const std::string& gbk) {
  std::string utf8 = GbkToUtf8(gbk);
  for (char& c : utf8)
    if (c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
        static_cast<unsigned char>(c) < 32)
      c = '_';
  return utf8 == "." || utf8 == ".." ? "" : utf8;
}

std::string JoinSegments(const std::string& gbkPath) {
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
