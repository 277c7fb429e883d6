#include "base/RunSwitches.h"

#include <cstddef>

namespace anz {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `token` is "/NAME" or "-NAME", NAME in any ASCII case.
bool IsSwitch(std::string_view token, std::string_view name) {
  if (token.size() != name.size() + 1 || (token[0] != '/' && token[0] != '-')) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (Upper(token[i + 1]) != name[i]) return false;
  return true;
}

// `token` begins with "/NAME=" or "-NAME=": the value after it.
bool SwitchValue(std::string_view token, std::string_view name, std::string_view& value) {
  if (token.size() < name.size() + 2 || (token[0] != '/' && token[0] != '-')) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (Upper(token[i + 1]) != name[i]) return false;
  if (token[name.size() + 1] != '=') return false;
  value = token.substr(name.size() + 2);
  return true;
}

std::size_t SkipBlanks(std::string_view line, std::size_t pos) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  return pos;
}

// One parameter from `pos`: quotes toggle grouping and are dropped. `pos`
// moves past it.
std::string NextToken(std::string_view line, std::size_t& pos) {
  std::string token;
  bool quoted = false;
  for (; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && IsBlank(c)) {
      break;
    } else {
      token += c;
    }
  }
  return token;
}

// The program name: up to the closing quote when it begins with one,
// otherwise up to the first blank.
std::size_t SkipProgramName(std::string_view line) {
  std::size_t pos = 0;
  if (!line.empty() && line[0] == '"') {
    std::size_t close = line.find('"', 1);
    return close == std::string_view::npos ? line.size() : close + 1;
  }
  while (pos < line.size() && !IsBlank(line[pos])) ++pos;
  return pos;
}

// The rest of the line after "/D=", as typed.
std::string FolderValue(std::string_view rest) {
  std::size_t end = rest.size();
  while (end > 0 && IsBlank(rest[end - 1])) --end;
  rest = rest.substr(0, end);
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
  return std::string(rest);
}

}  // namespace

RunSwitches ParseRunSwitches(std::string_view line) {
  RunSwitches switches;
  std::size_t pos = SkipProgramName(line);
  for (;;) {
    pos = SkipBlanks(line, pos);
    if (pos >= line.size()) break;
    ++switches.ParameterCount;
    std::string_view raw = line.substr(pos);
    std::string_view value;
    if (SwitchValue(raw, "D", value)) {
      switches.HasInstallFolder = true;
      switches.InstallFolder = FolderValue(value);
      break;
    }
    std::string token = NextToken(line, pos);
    if (SwitchValue(token, "D", value)) {
      // Quoted whole, as a caller that quotes every argument with a blank
      // passes it: the folder is the quoted text and whatever follows.
      switches.HasInstallFolder = true;
      std::string rest = FolderValue(line.substr(SkipBlanks(line, pos)));
      switches.InstallFolder = std::string(value) + (rest.empty() ? "" : " " + rest);
      break;
    }
    if (token == "-1") {
      switches.Relaunched = true;
    } else if (IsSwitch(token, "S")) {
      switches.Silent = true;
    } else if (IsSwitch(token, "P")) {
      switches.Passive = true;
    } else if (IsSwitch(token, "NORESTART")) {
      switches.NoRestart = true;
    } else if (IsSwitch(token, "ALLUSERS")) {
      switches.AllUsers = true;
    } else if (IsSwitch(token, "CURRENTUSER")) {
      switches.CurrentUser = true;
    } else if (IsSwitch(token, "?")) {
      switches.Help = true;
    } else if (IsSwitch(token, "LOG")) {
      switches.HasLogFile = true;
      switches.LogFile.clear();
    } else if (SwitchValue(token, "LOG", value)) {
      switches.HasLogFile = true;
      switches.LogFile = std::string(value);
    } else {
      switches.Others.push_back(token);
    }
  }
  return switches;
}

bool AsksForElevationRelaunch(const RunSwitches& switches) {
  return !switches.Relaunched && !switches.Help && switches.Others.empty();
}

std::string PassedOnSwitches(const RunSwitches& switches) {
  std::string text;
  auto add = [&text](const std::string& item) {
    if (!text.empty()) text += ' ';
    text += item;
  };
  if (switches.Silent) add("/S");
  if (switches.Passive) add("/P");
  if (switches.NoRestart) add("/NORESTART");
  if (switches.AllUsers) add("/ALLUSERS");
  if (switches.CurrentUser) add("/CURRENTUSER");
  if (switches.HasLogFile) add(switches.LogFile.empty() ? "/LOG" : "\"/LOG=" + switches.LogFile + "\"");
  if (switches.HasInstallFolder) add("/D=" + switches.InstallFolder);
  return text;
}

std::string RelaunchParameters(const RunSwitches& switches) {
  std::string passed = PassedOnSwitches(switches);
  return passed.empty() ? std::string("-1") : "-1 " + passed;
}

std::string SwitchHelpText() {
  return "用法: Setup.exe [/S | /P] [/NORESTART] [/ALLUSERS | /CURRENTUSER] [/LOG[=文件]] [/D=文件夹]\n\n"
         "/S\t静默安装: 不显示任何窗口，各项选择取默认值\n"
         "/P\t只显示安装进度页，不提出任何问题\n"
         "/NORESTART\t不重新启动计算机，需要重启时以退出码 3010 告知\n"
         "/ALLUSERS\t为所有用户安装 (需要管理员权限)\n"
         "/CURRENTUSER\t只为当前用户安装 (安装程序允许时)\n"
         "/LOG=文件\t把安装日志 (UTF-8) 写入该文件; 只写 /LOG 时写入临时文件夹\n"
         "/D=文件夹\t安装文件夹; 必须是最后一个参数，可含空格，不加引号\n"
         "/?\t显示本说明\n\n"
         "退出码: 0 完成; 1 用户取消或拒绝提升权限; 2 错误; "
         "1618 本产品的另一个安装或卸载正在进行; 1641 完成，已开始重新启动; 3010 完成，需要重新启动";
}

}  // namespace anz
