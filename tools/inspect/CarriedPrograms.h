// The programs a package carries for the setup program to write to disk
// and load or start (the three helper libraries and the uninstall program),
// as `list` shows their signatures and `extract` writes them, below
// _runtime/, for anyone to check with their own tools.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "package/format/HeaderBlock.h"

namespace anz::tools {

inline constexpr const char* kRuntimeFolder = "_runtime";

struct CarriedProgram {
  const char* FileName;  // unpack.dll, codec.dll, music.dll, Uninstall.exe
  const Bytes* Image;
};

// In package order; the uninstall program only when the package carries one.
std::vector<CarriedProgram> CarriedPrograms(const HeaderContent& header);

// The paths extract gives them ("_runtime/unpack.dll", ...), whether
// carried or not, so that no file item takes one.
std::vector<std::string> CarriedProgramPlaces();

// "signature of unpack.dll: signed by ..." for each, one line each.
void ListCarriedSignatures(const HeaderContent& header, std::ostream& out);

// Writes each below folder/_runtime and prints its path.
void ExtractCarriedPrograms(const HeaderContent& header, const std::filesystem::path& folder, std::ostream& out);

}  // namespace anz::tools
