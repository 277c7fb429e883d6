// The two architectures a setup is built for, and the machine type a
// Windows program or library declares in its PE file header. An x86 setup
// is a 32-bit program (on 64-bit Windows it sees Program Files (x86) and the
// registry's 32-bit view); an x64 setup is a 64-bit one and sees the native
// folders and view. Every program and library a setup carries is of its
// setup's machine type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace anz::tools {

enum class Architecture { X86, X64 };

inline constexpr std::uint16_t kMachineI386 = 0x14C;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;

// "x86" or "x64", the words of the manifest, the command line and the
// package manager.
const char* ArchitectureName(Architecture arch);
// From those words; empty for any other text.
std::optional<Architecture> ParseArchitecture(const std::string& name);

// The machine type the architecture's programs declare.
std::uint16_t MachineOf(Architecture arch);
// The architecture of a machine type; empty for any other (ARM64, ...).
std::optional<Architecture> ArchitectureOfMachine(std::uint16_t machine);
// "i386", "x86-64", else the number in hexadecimal ("machine type 0xAA64").
std::string MachineName(std::uint16_t machine);

// The machine type a PE program declares; empty when the bytes are no PE
// program (no MZ header, no PE header where it points). Throws FormatError
// when the headers are damaged.
std::optional<std::uint16_t> PeMachineOf(const std::vector<std::uint8_t>& program);

}  // namespace anz::tools
