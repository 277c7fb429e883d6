// Configurations shared by the configuration tests.
#pragma once

#include <string>

#include "config/CompileInfo.h"

namespace anz::test {

// GBK characters whose trail byte is in the ASCII range: a backslash, an
// upper-case and a lower-case letter, a back quote.
inline const std::string kTrailBackslash = "\xB0\x5C";
inline const std::string kTrailUpperA = "\xB0\x41";
inline const std::string kTrailLowerA = "\xB0\x61";
inline const std::string kTrailBackQuote = "\xB0\x60";

// One or more records of every type with every field set, GBK texts whose
// trail bytes look like ASCII, and empty strings.
inline TCompileInfo MakeSampleConfig() {
  TCompileInfo info;
  info.SetProductGuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  info.SectionItems() = {
      {"", 0, "产品名称", "示例" + kTrailBackslash + "产品"},
      {"Compile", 2, "多语言包", "中文简体,English"},
      {"安装文件夹", 1, "默认安装路径", "%PROGRAMFILES%\\%产品名称%"},
      {"欢迎页面", 3, "", ""},
      {"安装文件夹", 3, "", ""},
  };
  info.FileItems() = {
      {7, "C:\\Build\\" + kTrailUpperA + "\\App.exe", "操作系统\\默认安装文件夹", "6.1", 123456789012LL,
       45000.5, kProductFile, kFlagOverwrite | kFlagRunKey},
      {0, "", "操作系统\\默认安装文件夹\\Modules", "", -1, 0.0, kProductFolder, kFlagOverwrite},
      {8, "C:\\Build\\welcome.jpg", "", "", 2048, 44000.25, kSupportFile, 0},
      {9, "C:\\Build\\Comp\\setup.exe", "", "5.1", 4096, 1.0, kComponentFile, 0},
      {10, "C:\\Build\\lang.ini", "", "", 512, 2.0, kLanguageFile, 0xFFFF},
  };
  info.RegistryItems() = {
      {"显示\\HKEY_LOCAL_MACHINE\\SOFTWARE\\" + kTrailBackslash, "@", "数据" + kTrailLowerA, "", 0},
      {"x\\HKEY_CURRENT_USER\\Software\\A", "Count", "0000FFFF", "extra", 1},
  };
  info.ShortcutItems() = {
      {"开始菜单\\" + kTrailBackQuote, "应用", "C:\\Build\\" + kTrailUpperA + "\\App.exe", 0, "-x \"y\"",
       "说明", ""},
      {"桌面", "Web", "http://example.invalid/", 1, "", "", "icon.ico"},
  };
  info.ComponentItems() = {
      {"运行库 " + kTrailUpperA, 1048576, "s1", "C:\\Build\\Comp\\setup.exe", 1,
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\Rt", "Installed", "s2", "s3"},
  };
  return info;
}

}  // namespace anz::test
