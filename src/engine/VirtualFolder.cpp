/*
 * Turns symbolic folder texts into real paths, taking variable values from the FolderEnvironment
 * passed in. ResolveVirtualFolder replaces a leading root, first by the table and then by two
 * broader fallbacks, while ExpandFolderMacro replaces one macro anywhere in the text. Both return
 * a text they do not recognise unchanged.
 */
#include "engine/VirtualFolder.h"

#include "text/GbkText.h"

namespace anz {
namespace {

struct Root {
  std::string_view Prefix;
  std::string_view Variable;  // empty: the install folder (row 1) or nothing (row 6)
};

constexpr std::string_view kInstallFolderRoot = "操作系统\\默认安装文件夹";
constexpr std::string_view kAbsoluteRoot = "指定安装位置\\";

// Tested in this order; the first prefix that matches wins.
constexpr Root kRoots[] = {
    {kInstallFolderRoot, ""},
    {"操作系统\\Program Files", "PROGRAMFILES"},
    {"操作系统\\Windows", "WINDIR"},
    {"操作系统\\Documents and Settings\\登录用户\\Local Settings\\Application Data", "APPDATA"},
    {"操作系统\\Documents and Settings\\All Users", "ALLUSERSPROFILE"},
    {kAbsoluteRoot, ""},
    {"操作系统\\Documents and Settings\\登录用户\\Local Settings\\Temp", "TEMP"},
};

// Both are also the beginning of longer roots in the table, so they are tried after it; tested
// earlier, they would swallow the Temp and Application Data entries.
constexpr std::string_view kUserRoot = "操作系统\\Documents and Settings\\登录用户";
constexpr std::string_view kSystemRoot = "操作系统";

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

std::string_view RestAfter(std::string_view text, std::string_view prefix) {
  // The text must already have matched the prefix: substr throws when the prefix is longer than
  // the text.
  return text.substr(prefix.size());
}

std::string ReplaceFirst(std::string_view text, std::size_t at, std::size_t length,
                         std::string_view replacement) {
  std::string out(text.substr(0, at));
  out += replacement;
  out += text.substr(at + length);
  return out;
}

}  // namespace

std::string MapEnvironment::Variable(const std::string& name) const {
  auto found = values_.find(name);
  return found == values_.end() ? std::string() : found->second;
}

std::string ResolveVirtualFolder(std::string_view text, const std::string& installFolder,
                                 const FolderEnvironment& environment) {
  for (const Root& root : kRoots) {
    if (!StartsWithText(text, root.Prefix)) continue;
    std::string_view rest = RestAfter(text, root.Prefix);
    // The rest is the whole path, the prefix having taken the backslash with it: "指定安装位置\D:\App"
    // gives "D:\App".
    if (root.Prefix == kAbsoluteRoot) return std::string(rest);
    std::string base = root.Prefix == kInstallFolderRoot
                           ? installFolder
                           : environment.Variable(std::string(root.Variable));
    return JoinPath(base, rest);
  }
  // The two fallbacks apply one after the other to the text as it stands.
  std::string result(text);
  // The longer root goes first, since kSystemRoot is also its beginning and would send a user's
  // folder to SYSTEMDRIVE.
  if (StartsWithText(result, kUserRoot)) {
    result = JoinPath(environment.Variable("USERPROFILE"), RestAfter(result, kUserRoot));
  }
  if (StartsWithText(result, kSystemRoot)) {
    result = JoinPath(environment.Variable("SYSTEMDRIVE"), RestAfter(result, kSystemRoot));
  }
  return result;
}

std::string ExpandFolderMacro(std::string_view text, const std::string& installFolder,
                              const FolderEnvironment& environment) {
  constexpr std::string_view kInstallMacro = "[安装文件夹]";
  constexpr std::string_view kWindowsMacro = "[Windwos]";  // spelled so in stored texts
  std::size_t at = FindText(text, kInstallMacro);
  // The install macro wins: a text holding both keeps the Windows one as it stands, and a repeated
  // macro is replaced once.
  if (at != std::string_view::npos) {
    return ReplaceFirst(text, at, kInstallMacro.size(), installFolder);
  }
  at = FindText(text, kWindowsMacro);
  if (at == std::string_view::npos) return std::string(text);
  std::string systemRoot = environment.Variable("SYSTEMROOT");
  // With SYSTEMROOT as "C:\Windows\", the text "[Windwos]\Fonts" becomes "C:\Windows\Fonts"
  // instead of getting two backslashes in a row.
  if (EndsWithBackslash(systemRoot)) systemRoot.pop_back();
  return ReplaceFirst(text, at, kWindowsMacro.size(), systemRoot);
}

}  // namespace anz
