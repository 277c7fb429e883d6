// Environment variables and the shell's special folders, as GBK text.
#pragma once

#include <string>

namespace anz {

// The variable's value, read as a folder (SystemPathToGbk: its short form
// when it holds a character outside GBK); empty when it is not set.
std::string EnvironmentVariable(const std::string& name);

// The path of a shell special folder (a CSIDL_ value), as SystemPathToGbk
// gives it; empty when the shell has none.
std::string SpecialFolderPath(int csidl);

}  // namespace anz
