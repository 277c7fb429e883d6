// What a manifest asks the builder to make: the configuration with every
// item filled in, the file on this machine behind each file item, and the
// container choices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ProgramArchitecture.h"
#include "config/CompileInfo.h"
#include "package/format/PackageTrailer.h"

namespace anz::tools {

inline constexpr std::size_t kDefaultBlockSize = std::size_t(1) << 20;
// Mode 2 restarts its dictionary with every block: larger blocks compress
// better (as large as the encoder's dictionary).
inline constexpr std::size_t kDefaultLzmaBlockSize = std::size_t(8) << 20;
inline constexpr std::size_t DefaultBlockSize(CompressMode mode) {
  return mode == CompressMode::Unpack ? kDefaultLzmaBlockSize : kDefaultBlockSize;
}
inline constexpr std::uint64_t kMinVolumeSize = 64 * 1024;

// Where the package goes in a self-contained setup: behind the program, or
// into it as the resource "MEDIA" of the string type "RCDATA".
enum class SetupForm { Appended, Resource };

// The largest package the resource form carries. The whole image, resource
// included, is mapped at once into one free range of a 32-bit process's
// 2 GiB of address space, which the system's DLLs, the heaps and the stacks
// already cut up; a 1 GiB resource leaves that process room to run.
inline constexpr std::uint64_t kMaxResourcePackage = std::uint64_t(1) << 30;

struct BuildPlan {
  TCompileInfo Config;
  // Sources[i] is the file behind Config.FileItems()[i]; empty for folders.
  std::vector<std::filesystem::path> Sources;
  CompressMode Mode = CompressMode::Zlib;
  std::size_t BlockSize = kDefaultBlockSize;
  bool BlockSizeGiven = false;  // false: the builder may lower it to fit a volume
  std::uint64_t VolumeSize = 0;  // 0: one self-contained program
  SetupForm Form = SetupForm::Appended;  // when VolumeSize is 0
  std::uint64_t ResourceLimit = kMaxResourcePackage;  // the resource form's largest package
  // Icon files for the setup program and the uninstall program; empty: the
  // programs keep their own.
  std::filesystem::path SetupIcon;
  std::filesystem::path UninstallerIcon;
  unsigned Threads = 0;          // block encoders at once; 0: one per processor
  // The machine type of the setup and of everything it carries.
  Architecture Arch = Architecture::X86;
  bool ArchGiven = false;  // true: the manifest's build.arch chose it
};

// A problem in the manifest; the text names the manifest, the line and the
// field ("setup.toml:12:1: files[2].source: no such file: bin/x.exe").
class ManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a UTF-8 TOML manifest. Relative source paths count from the
// manifest's folder. Throws ManifestError.
BuildPlan ReadManifest(const std::filesystem::path& manifest);

// The product GUID derived from the product name (GBK): the same name
// always gives the same GUID.
std::string DeriveProductGuid(const std::string& productName);

// True for "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in hexadecimal digits.
bool IsGuidText(const std::string& text);

}  // namespace anz::tools
