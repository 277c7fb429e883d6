#include "inspect/UninstallLog.h"

#include <cstdio>

#include "common/Utf8Text.h"
#include "inspect/InspectCommands.h"
#include "text/Encoding.h"

namespace anz::tools {
namespace {

std::string U(const std::string& gbk) { return GbkToUtf8(gbk); }

// As printed for a terminal: no control character but tab.
std::string Shown(const std::string& gbk) { return Printable(U(gbk)); }

std::string Json(const std::string& gbk) {
  std::string out = "\"";
  for (unsigned char c : U(gbk)) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 32) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

}  // namespace

void PrintUninstallLog(const UninstallData& data, std::ostream& out) {
  out << "product: " << Shown(data.Header.ProductName) << "  guid " << Shown(data.Header.ProductGuid) << "\n";
  out << "files and folders (" << data.FileEntries.size() << "):\n";
  for (const TUNS_FILE_DATA& entry : data.FileEntries)
    out << "  " << (entry.Kind == kUnsFolder ? "folder " : "file   ") << Shown(entry.Path)
        << (entry.Flags ? "  [" + FlagNames(entry.Flags) + "]" : "") << "\n";
  out << "registry entries (" << data.RegistryEntries.size() << "):\n";
  for (const TUNS_REG_DATA& entry : data.RegistryEntries)
    out << "  " << Shown(entry.KeyPath) << "  " << (entry.ValueName.empty() ? "(key)" : Shown(entry.ValueName)) << "\n";
  if (!data.LanguageText.empty()) out << "language text: " << Shown(data.LanguageText) << "\n";
}

void PrintUninstallLogJson(const UninstallData& data, std::ostream& out) {
  out << "{\n  \"product\": " << Json(data.Header.ProductName) << ",\n  \"guid\": " << Json(data.Header.ProductGuid)
      << ",\n  \"files\": [";
  for (std::size_t i = 0; i < data.FileEntries.size(); ++i) {
    const TUNS_FILE_DATA& entry = data.FileEntries[i];
    out << (i ? ",\n    " : "\n    ") << "{\"path\": " << Json(entry.Path) << ", \"kind\": \""
        << (entry.Kind == kUnsFolder ? "folder" : "file") << "\", \"flags\": " << entry.Flags << "}";
  }
  out << (data.FileEntries.empty() ? "" : "\n  ") << "],\n  \"registry\": [";
  for (std::size_t i = 0; i < data.RegistryEntries.size(); ++i) {
    const TUNS_REG_DATA& entry = data.RegistryEntries[i];
    out << (i ? ",\n    " : "\n    ") << "{\"key\": " << Json(entry.KeyPath) << ", \"value\": " << Json(entry.ValueName)
        << "}";
  }
  out << (data.RegistryEntries.empty() ? "" : "\n  ") << "],\n  \"language_text\": " << Json(data.LanguageText)
      << "\n}\n";
}

}  // namespace anz::tools
