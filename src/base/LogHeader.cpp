#include "base/LogHeader.h"

namespace anz {
namespace {

// Appends rather than joins: the header ships in every setup, and each
// joined temporary costs code.
void AppendNumber(std::string& out, unsigned long value, int digits = 1) {
  char buffer[12];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || n < digits);
  while (n > 0) out += buffer[--n];
}

std::string Joined(const char* label, const std::string& text) {
  std::string line = label;
  line += text;
  return line;
}

}  // namespace

std::vector<std::string> RunHeaderLines(const RunFacts& f) {
  std::string windows = "Windows ";
  AppendNumber(windows, f.WindowsMajor);
  windows += '.';
  AppendNumber(windows, f.WindowsMinor);
  windows += '.';
  AppendNumber(windows, f.WindowsBuild);
  if (!f.ServicePack.empty()) {
    windows += ' ';
    windows += f.ServicePack;
  }
  windows += f.Elevated > 0 ? ", elevated" : f.Elevated == 0 ? ", not elevated" : ", elevation unknown";
  std::string program = f.Program;
  program += ": ";
  program += f.Path;
  return {program, Joined("command line: ", f.CommandLine), windows};
}

std::vector<std::string> ProductHeaderLines(const ProductFacts& f) {
  std::string product = Joined("product: ", f.Name);
  product += ' ';
  product += f.Version;
  product += ", GUID ";
  product += f.Guid;
  return {product, Joined("scope: ", f.Scope), Joined("install folder: ", f.InstallFolder)};
}

std::string NumberedLogName(std::string_view product, std::string_view kind, const LogTime& date, int number) {
  std::string digits;
  AppendNumber(digits, static_cast<unsigned long>(number), 3);
  return TaggedLogName(product, kind, date, digits);
}

std::string TaggedLogName(std::string_view product, std::string_view kind, const LogTime& date,
                          std::string_view tag) {
  std::string name;
  for (std::size_t i = 0; i < product.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(product[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < product.size()) {
      name += static_cast<char>(c);
      name += product[++i];
      continue;
    }
    const bool bad = c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
                     c == '<' || c == '>' || c == '|';
    name += bad ? '_' : static_cast<char>(c);
  }
  name += ' ';
  name += kind;
  name += " Log ";
  AppendNumber(name, static_cast<unsigned long>(date.Year), 4);
  name += '-';
  AppendNumber(name, static_cast<unsigned long>(date.Month), 2);
  name += '-';
  AppendNumber(name, static_cast<unsigned long>(date.Day), 2);
  name += " #";
  name += tag;
  name += ".txt";
  return name;
}

}  // namespace anz
