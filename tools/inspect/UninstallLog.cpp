#include "inspect/UninstallLog.h"

#include <cstdio>

#include "inspect/InspectCommands.h"
#include "text/Encoding.h"

namespace anz::tools {
namespace {

std::string U(const std::string& gbk) { return GbkToUtf8(gbk); }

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
  out << "product: " << U(data.Header.ProductName) << "  guid " << U(data.Header.ProductGuid) << "\n";
  out << "files and folders (" << data.FileEntries.size() << "):\n";
  for (const TUNS_FILE_DATA& entry : data.FileEntries)
    out << "  " << (entry.Kind == kUnsFolder ? "folder " : "file   ") << U(entry.Path)
        << (entry.Flags ? "  [" + FlagNames(entry.Flags) + "]" : "") << "\n";
  out << "registry entries (" << data.RegistryEntries.size() << "):\n";
  for (const TUNS_REG_DATA& entry : data.RegistryEntries)
    out << "  " << U(entry.KeyPath) << "  " << (entry.ValueName.empty() ? "(key)" : U(entry.ValueName)) << "\n";
  if (!data.LanguageText.empty()) out << "language text: " << U(data.LanguageText) << "\n";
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
