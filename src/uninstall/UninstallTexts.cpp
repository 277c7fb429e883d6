/*
 * Supplies the uninstaller's wording by laying stored texts over built-in ones, filling in the
 * product name and appending the run's results to the closing message.
 */
#include "uninstall/UninstallTexts.h"

#include "config/CommaList.h"

namespace anz {
namespace {

// A list longer than this is cut, so that the message box stays on screen.
constexpr std::size_t kListedAtMost = 8;

void AppendList(std::string& message, const char* title, const TextList& items) {
  if (items.empty()) return;
  message += "\n\n";
  message += title;
  for (std::size_t i = 0; i < items.size() && i < kListedAtMost; ++i) message += "\n" + items[i];
  // Ten items give eight lines and the ellipsis; exactly eight give no ellipsis.
  if (items.size() > kListedAtMost) message += "\n……";
}

}  // namespace

UninstallTexts ReadUninstallTexts(const std::string& languageText) {
  UninstallTexts texts{
      "确定要完全移除“%s”及其所有组件吗？",
      "正在卸载“%s”",
      "“%s”已经从您的计算机中移除。",
      "有些文件正在使用，重新启动计算机后才能删除。",
  };
  struct Slot {
    const char* Id;
    std::string* Text;
  };
  // The slots point into `texts`, so a match overwrites the built-in text in place.
  const Slot slots[] = {{"068", &texts.Question},
                        {"069", &texts.Progress},
                        {"070", &texts.Done},
                        {"071", &texts.Restart}};
  for (const std::string& item : ReadCommaList(languageText)) {
    // Five characters are the three of the id, "=" and at least one of text, so "068=" keeps the
    // built-in question. When an id occurs twice, the later item wins.
    if (item.size() < 5 || item[3] != '=') continue;
    for (const Slot& slot : slots)
      if (item.compare(0, 3, slot.Id) == 0) *slot.Text = item.substr(4);
  }
  return texts;
}

// Plain substitution, not printf: other percent signs stay as they are, and a "%s" inside `value`
// is not expanded again.
std::string FormatText(const std::string& format, const std::string& value) {
  std::size_t at = format.find("%s");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + value + format.substr(at + 2);
}

std::string ClosingMessage(const UninstallTexts& texts, const std::string& productName,
                           const RemovalReport& report) {
  std::string message = FormatText(texts.Done, productName);
  if (report.RestartNeeded()) message += "\n\n" + texts.Restart;
  AppendList(message, "下列文件夹中还有不是由安装程序安装的文件，因此保留：", report.KeptFolders);
  AppendList(message, "下列项目未能删除：", report.Failed);
  return message;
}

std::string MissingDataMessage(const std::string& dataPath) {
  return "找不到卸载数据文件，程序可能已经卸载。没有删除任何文件。\n\n" + dataPath;
}

std::string DamagedDataMessage(const std::string& dataPath, const std::string& detail) {
  return "卸载数据文件已损坏，无法卸载。没有删除任何文件。\n\n" + dataPath + "\n" + detail;
}

}  // namespace anz
