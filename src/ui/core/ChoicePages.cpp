#include "ui/core/ChoicePages.h"

#include <algorithm>

#include "config/CommaList.h"

namespace anz {

std::int64_t SpaceNeeded(const std::vector<TCOMPILE_COMPONENT_DATA>& components,
                         const TINSTALL_PROCESS_PARMS& parms) {
  const TextList chosen = ReadCommaList(parms.Components);
  std::int64_t total = parms.TotalSize;
  for (const TCOMPILE_COMPONENT_DATA& component : components) {
    if (std::find(chosen.begin(), chosen.end(), component.Name) != chosen.end()) total += component.Size;
  }
  return total;
}

int DriveNumber(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
  if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
  return 0;
}

DiskSpaceCheck CheckDiskSpace(char firstCharacter, std::int64_t spaceNeeded,
                              const std::function<std::int64_t(int drive)>& freeBytes,
                              std::string_view decimalSeparator) {
  int drive = DriveNumber(firstCharacter);
  std::int64_t free = drive ? freeBytes(drive) : -1;
  return {FormatSize(free, decimalSeparator), spaceNeeded >= free};
}

std::vector<ComponentRow> ComponentRows(const std::vector<TCOMPILE_COMPONENT_DATA>& components,
                                        std::int64_t totalSize) {
  std::vector<ComponentRow> rows{{"主程序", totalSize, true}};
  for (const TCOMPILE_COMPONENT_DATA& component : components) rows.push_back({component.Name, component.Size, true});
  return rows;
}

ComponentSelection SelectedComponents(const std::vector<ComponentRow>& rows) {
  ComponentSelection selection;
  TextList names;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (!rows[i].Checked) continue;
    names.push_back(rows[i].Caption);
    selection.Size += rows[i].Size;
  }
  selection.Components = names.empty() ? std::string() : WriteCommaList(names);
  return selection;
}

std::string FormatStrings(const std::string& text, const TextList& arguments) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] == '%' && pos + 1 < text.size() && (text[pos + 1] == 's' || text[pos + 1] == 'S')) {
      if (next < arguments.size()) out += arguments[next];
      ++next;
      pos += 2;
      continue;
    }
    std::size_t length = CharLengthAt(text, pos);
    out.append(text, pos, length);
    pos += length;
  }
  return out;
}

TextList ReadySummary(const LanguagePack& pack, const std::string& productName,
                      const TINSTALL_PROCESS_PARMS& parms) {
  TextList lines{""};
  std::string folderLine = pack.GetRawText("063");
  lines.push_back(folderLine.empty()
                      ? "  “" + productName + "”安装到“" + parms.InstallFolder + "”文件夹中。"
                      : FormatStrings(folderLine, {productName, parms.InstallFolder}));
  if (parms.CreateDesktopShortcut) {
    lines.push_back("");
    lines.push_back(pack.GetText("064", "  创建快捷方式到桌面"));
  }
  if (parms.CreateStartMenu) {
    std::string startMenuLine = pack.GetRawText("065");
    lines.push_back("");
    lines.push_back(startMenuLine.empty() ? "  创建快捷方式到开始菜单的“" + productName + "”文件夹中"
                                          : FormatStrings(startMenuLine, {productName}));
  }
  if (parms.CreateQuickLaunch) {
    lines.push_back("");
    lines.push_back(pack.GetText("066", "  创建快捷方式到快速启动栏中"));
  }
  return lines;
}

namespace {

// The first character of `text` from `from` on that Windows forbids in a
// name (control characters and <>:"/\|?*, less those in `allowed`); a GBK
// character is stepped over whole. npos when there is none.
std::size_t ForbiddenCharacter(const std::string& text, std::size_t from, std::string_view allowed) {
  for (std::size_t pos = from; pos < text.size(); pos += CharLengthAt(text, pos)) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (IsGbkLeadByte(c)) continue;
    if (c < 0x20 || (std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos &&
                     allowed.find(static_cast<char>(c)) == std::string_view::npos)) {
      return pos;
    }
  }
  return std::string::npos;
}

}  // namespace

// A nested Start-menu folder ("公司\产品") is a path below the Programs
// folder: the backslash separates its names, and each name must be one a
// folder can have (a name of dots and blanks only is none: Windows strips
// them, and ".." would leave the Programs folder).
std::string StartMenuFolderProblem(const std::string& name) {
  if (ForbiddenCharacter(name, 0, "\\") != std::string::npos)
    return "开始菜单文件夹名称不能包含下列字符：/ : * ? \" < > |";
  TextList names;
  SplitText(name, "\\", names);
  for (const std::string& piece : names)
    if (piece.find_first_not_of(". ") == std::string::npos) return "开始菜单文件夹名称无效，请另外输入一个名称。";
  return std::string();
}

// A folder on a drive ("C:\...", or "D:" for its root, as the default
// "D:\" reads once its empty names are dropped) or on a share
// ("\\server\share\..."). A relative path is refused: it would name a
// folder below wherever Setup was started from (System32, for an elevated
// run).
std::string InstallFolderProblem(const std::string& path) {
  bool onDrive = path.size() >= 2 && DriveNumber(path[0]) && path[1] == ':' && (path.size() == 2 || path[2] == '\\');
  std::size_t rest = 3;
  if (!onDrive && path.starts_with("\\\\")) {
    std::size_t share = FindText(path, "\\", 2);  // the server's name ends here
    onDrive = share != std::string::npos && share > 2 && share + 1 < path.size() && path[share + 1] != '\\';
    rest = 2;
  }
  if (!onDrive) return "请输入完整的安装路径，例如 C:\\Program Files\\" "产品名称。";
  if (ForbiddenCharacter(path, rest, "\\") != std::string::npos)
    return "安装路径不能包含下列字符：/ : * ? \" < > |";
  return std::string();
}

}  // namespace anz
