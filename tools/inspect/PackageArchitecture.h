// The architecture of a package, from the machine types its programs
// declare: the setup program's decides (an x64 setup is a 64-bit process),
// the helper libraries' when there is no setup program (a bare container, a
// media folder without Setup.exe). Every program and library it carries
// must be of the same machine type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ProgramArchitecture.h"
#include "inspect/PackageFile.h"

namespace anz::tools {

struct RuntimePart {
  std::string Name;  // "the setup program", "unpack.dll", ..., "the uninstall program"
  std::uint16_t Machine = 0;
};

struct PackageArchitecture {
  std::optional<Architecture> Arch;  // empty when no part declares i386 or x86-64
  std::vector<RuntimePart> Parts;    // the parts that declare a machine type, in that order
  // "unpack.dll is built for i386, the setup program for x86-64": one line
  // per part of another machine type than the first part's.
  std::vector<std::string> Mismatches;
};

PackageArchitecture ReadPackageArchitecture(const PackageFile& package);

// "x64 (x86-64: the setup program, unpack.dll, codec.dll, music.dll, the
// uninstall program)"; "unknown (...)" when no part declares one.
std::string ArchitectureText(const PackageArchitecture& arch);

}  // namespace anz::tools
