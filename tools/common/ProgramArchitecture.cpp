#include "common/ProgramArchitecture.h"

#include <cstdio>

#include "base/ByteSource.h"
#include "package/format/PeImage.h"

namespace anz::tools {

const char* ArchitectureName(Architecture arch) { return arch == Architecture::X64 ? "x64" : "x86"; }

std::optional<Architecture> ParseArchitecture(const std::string& name) {
  if (name == "x86") return Architecture::X86;
  if (name == "x64") return Architecture::X64;
  return std::nullopt;
}

std::uint16_t MachineOf(Architecture arch) { return arch == Architecture::X64 ? kMachineAmd64 : kMachineI386; }

std::optional<Architecture> ArchitectureOfMachine(std::uint16_t machine) {
  if (machine == kMachineI386) return Architecture::X86;
  if (machine == kMachineAmd64) return Architecture::X64;
  return std::nullopt;
}

std::string MachineName(std::uint16_t machine) {
  if (machine == kMachineI386) return "i386";
  if (machine == kMachineAmd64) return "x86-64";
  char text[32];
  std::snprintf(text, sizeof text, "machine type 0x%04X", static_cast<unsigned>(machine));
  return text;
}

std::optional<std::uint16_t> PeMachineOf(const std::vector<std::uint8_t>& program) {
  const MemorySource source(program.data(), program.size());
  const std::optional<PeImage> pe = ReadPeHeaders(source);
  if (!pe) return std::nullopt;
  return pe->Machine;
}

}  // namespace anz::tools
