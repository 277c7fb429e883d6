#include "inspect/CarriedPrograms.h"

#include "base/ByteSource.h"
#include "common/HostPaths.h"
#include "inspect/Signature.h"

namespace anz::tools {
namespace {

// In package order; the uninstall program last.
constexpr const char* kNames[] = {"unpack.dll", "codec.dll", "music.dll", "Uninstall.exe"};

std::string PlaceOf(const char* fileName) { return std::string(kRuntimeFolder) + "/" + fileName; }

}  // namespace

std::vector<CarriedProgram> CarriedPrograms(const HeaderContent& header) {
  std::vector<CarriedProgram> programs = {
      {kNames[0], &header.UnpackLibrary}, {kNames[1], &header.CodecLibrary}, {kNames[2], &header.MusicLibrary}};
  if (!header.Uninstaller.empty()) programs.push_back({kNames[3], &header.Uninstaller});
  return programs;
}

std::vector<std::string> CarriedProgramPlaces() {
  std::vector<std::string> places;
  for (const char* name : kNames) places.push_back(PlaceOf(name));
  return places;
}

void ListCarriedSignatures(const HeaderContent& header, std::ostream& out) {
  for (const CarriedProgram& program : CarriedPrograms(header))
    out << "signature of " << program.FileName << ": "
        << SignatureSummary(ReadSignature(MemorySource(*program.Image))) << "\n";
}

void ExtractCarriedPrograms(const HeaderContent& header, const fs::path& folder, std::ostream& out) {
  fs::create_directories(folder / kRuntimeFolder);
  for (const CarriedProgram& program : CarriedPrograms(header)) {
    const std::string place = PlaceOf(program.FileName);
    WriteWholeFile(folder / PathFromUtf8(place), program.Image->data(), program.Image->size());
    out << place << "\n";
  }
}

}  // namespace anz::tools
