// What the install log (/LOG) begins with, so that an administrator reading
// it later knows which setup ran where and how, and the name a log takes
// when /LOG is given without one. Pure: the program supplies the facts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/LogLine.h"

namespace anz {

// Facts known at start, before the package is read.
struct RunFacts {
  std::string Program;      // "Setup 0.1.0" or "Uninstall 0.1.0"
  std::string Path;         // the running program
  std::string CommandLine;  // as Windows handed it over
  unsigned long WindowsMajor = 0, WindowsMinor = 0, WindowsBuild = 0;
  std::string ServicePack;  // "Service Pack 1", or empty
  int Elevated = -1;        // 1 yes, 0 no, -1 the system cannot tell (before Windows 6)
};

// Facts known once the product is read.
struct ProductFacts {
  std::string Name, Version, Guid;
  std::string Scope;          // "machine" or "user"
  std::string InstallFolder;  // the default, before the wizard or /D= change it
};

// The run's lines: program and path, command line, Windows and elevation.
std::vector<std::string> RunHeaderLines(const RunFacts& facts);
// The product's lines: name, version and GUID, scope, install folder.
std::vector<std::string> ProductHeaderLines(const ProductFacts& facts);

// "<product> Setup Log <YYYY-MM-DD> #NNN.txt" (`kind` "Setup" or
// "Uninstall"), the characters a file name cannot hold (\ / : * ? " < > |
// and control characters) replaced by "_" and a GBK character kept whole;
// NNN is `number` with at least three digits.
std::string NumberedLogName(std::string_view product, std::string_view kind, const LogTime& date, int number);
// The same name with `tag` where the number goes: "<product> Setup Log
// <YYYY-MM-DD> #<tag>.txt", for a name nobody can take in advance once
// every number is taken.
std::string TaggedLogName(std::string_view product, std::string_view kind, const LogTime& date,
                          std::string_view tag);

}  // namespace anz
