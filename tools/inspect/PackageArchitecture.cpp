/*
 * Collects the machine types of the programs and libraries in a package and derives one
 * architecture from them. ReadPackageArchitecture lists the parts in a fixed order, and the first
 * one decides; ArchitectureText turns the result into one line.
 */
#include "inspect/PackageArchitecture.h"

#include <exception>

#include "common/HostPaths.h"

namespace anz::tools {
namespace {

// The machine type the bytes declare; empty for bytes without PE headers,
// and for damaged ones (the package's own checks report those).
std::optional<std::uint16_t> MachineOfBytes(const Bytes& image) {
  try {
    return PeMachineOf(image);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

PackageArchitecture ReadPackageArchitecture(const PackageFile& package) {
  PackageArchitecture result;
  auto add = [&](const char* name, const Bytes& image) {
    // A part that is absent or declares no machine type is left out, so it can neither decide the
    // architecture nor count as a mismatch.
    if (image.empty()) return;
    if (const std::optional<std::uint16_t> machine = MachineOfBytes(image)) result.Parts.push_back({name, *machine});
  };
  if (!package.Program().empty()) {
    const std::string bytes = ReadWholeFile(package.Program());
    add("the setup program", Bytes(bytes.begin(), bytes.end()));
  }
  const HeaderContent& header = package.Header();
  add("unpack.dll", header.UnpackLibrary);
  add("codec.dll", header.CodecLibrary);
  add("music.dll", header.MusicLibrary);
  add("the uninstall program", header.Uninstaller);
  // front() below needs at least one part; without any, Arch stays empty.
  if (result.Parts.empty()) return result;
  const RuntimePart& first = result.Parts.front();
  result.Arch = ArchitectureOfMachine(first.Machine);
  for (const RuntimePart& part : result.Parts)
    if (part.Machine != first.Machine)
      result.Mismatches.push_back(part.Name + " is built for " + MachineName(part.Machine) + ", " + first.Name +
                                  " for " + MachineName(first.Machine));
  return result;
}

std::string ArchitectureText(const PackageArchitecture& arch) {
  if (arch.Parts.empty()) return "unknown (no program in the package declares a machine type)";
  std::string text = arch.Arch ? ArchitectureName(*arch.Arch) : "unknown";
  if (!arch.Mismatches.empty()) {
    text += " (mixed:";
    for (const RuntimePart& part : arch.Parts) text += " " + part.Name + " " + MachineName(part.Machine) + ";";
    // The closing bracket replaces the separator after the last part: "(mixed: a i386; b x86-64;"
    // ends as "b x86-64)". The list is not empty here, so the last character is a separator.
    text.back() = ')';
    return text;
  }
  text += " (" + MachineName(arch.Parts.front().Machine) + ":";
  for (const RuntimePart& part : arch.Parts) text += " " + part.Name + ",";
  text.back() = ')';
  return text;
}

}  // namespace anz::tools
