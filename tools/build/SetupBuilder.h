// Turns a BuildPlan into a finished setup: every file encoded into blocks in
// the plan's compression mode, then a self-contained program (the setup
// program with the package behind it) or a media folder ("_Setup.dat", a copy
// of the setup program and Data/_NNNN.dat volumes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "build/BuildPlan.h"
#include "common/CodeSigning.h"
#include "package/format/ContainerWriter.h"

namespace anz::tools {

// The programs and libraries every setup carries.
struct RuntimeImages {
  Bytes Stub;           // Setup.exe
  Bytes UnpackLibrary;  // unpack.dll
  Bytes CodecLibrary;   // codec.dll
  Bytes MusicLibrary;   // music.dll
  Bytes Uninstaller;    // may be empty
};

// Reads the setup program, the three helper libraries from `helpers` and
// the optional uninstall program. Throws std::runtime_error naming the file
// that is missing, is no Windows program, or declares another machine type
// than `arch`'s.
RuntimeImages LoadRuntimeImages(const std::filesystem::path& stub, const std::filesystem::path& helpers,
                                const std::filesystem::path& uninstaller, Architecture arch = Architecture::X86);

// The setup's architecture: `option` (--arch, "x86" or "x64") when given,
// else the manifest's build.arch, else the machine type of the setup program
// named on the command line (`stub`, empty when none: the --stub of the
// x86-64 build gives the x64 setup it always gave), else x86. Throws
// std::runtime_error when the named setup program cannot be read.
Architecture ChooseArchitecture(const BuildPlan& plan, const std::string& option, const std::filesystem::path& stub);

// The uninstall program a build packs: `chosen` when given; else, when
// the manifest enables the uninstaller, Uninstall.exe from the folder the
// helper libraries come from; else none (an empty path). Throws
// std::runtime_error when the enabled uninstaller's program is not there.
std::filesystem::path ChooseUninstaller(const BuildPlan& plan, const std::filesystem::path& chosen,
                                        const std::filesystem::path& helpers);

// Called after each encoded block with the bytes read so far and in all.
using BuildProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Reads every file of the plan block by block (no file is held whole) and
// encodes the blocks, several at a time on the plan's threads; hands them to
// `chunks` in the order of the file items. Each block is encoded on its own,
// so the bytes are the same for any number of threads. At most three blocks
// per thread are held at once. Throws std::runtime_error when a file cannot
// be read or its size changed since the manifest was read.
void EncodeFiles(const BuildPlan& plan, ChunkSink& chunks, const BuildProgress& progress = {});

// The package content: the configuration stream and every file's blocks,
// all in memory (for tests and small packages).
PackageContent EncodePackage(const BuildPlan& plan, const RuntimeImages& images,
                             const BuildProgress& progress = {});

// The program with the icon of that .ico file as its main icon; unchanged
// when `icon` is empty. Throws FormatError (no PE program, no icon file).
Bytes WithIconFile(const Bytes& program, const std::filesystem::path& icon);

// Writes the setup, streaming: the blocks go to the output as they are
// encoded (in the resource form the package is held in memory, at most
// kMaxResourcePackage bytes). The setup program gets the plan's setup icon
// and the uninstall program its icon. Without a volume size `output` is the
// program file (removed again when the build fails); with one it is the
// media folder, created when missing. With `signing`, every program the
// package carries is signed before it goes in (CarriedSigning), then the
// finished setup program (the folder's Setup.exe in the media form, after
// its digests).
void WriteSetup(const BuildPlan& plan, const RuntimeImages& images, const std::filesystem::path& output,
                const BuildProgress& progress = {}, const SigningOptions& signing = {});

}  // namespace anz::tools
