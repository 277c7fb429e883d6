#include "build/SetupBuilder.h"

#include <algorithm>
#include <stdexcept>

#include "common/HostPaths.h"
#include "common/IconFile.h"
#include "package/format/BlockCodec.h"
#include "package/format/VolumeName.h"

namespace anz::tools {
namespace {

Bytes LoadImage(const fs::path& file, bool program) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) throw std::runtime_error(PathToUtf8(file) + ": no such file");
  std::string bytes = ReadWholeFile(file);
  if (program && !bytes.starts_with("MZ"))
    throw std::runtime_error(PathToUtf8(file) + ": not a Windows program (no MZ header)");
  return Bytes(bytes.begin(), bytes.end());
}

// "Data\_0001.dat" as a path below the media folder.
fs::path VolumePath(const fs::path& folder, std::uint32_t volume) {
  std::string name = VolumeFileName(volume);
  std::replace(name.begin(), name.end(), '\\', '/');
  return folder / PathFromUtf8(name);
}

}  // namespace

Bytes WithIconFile(const Bytes& program, const fs::path& icon) {
  if (icon.empty()) return program;
  std::string bytes = ReadWholeFile(icon);
  std::vector<IconImage> images = ReadIconFile(Bytes(bytes.begin(), bytes.end()));
  return WithResources(program, WithMainIcon(ReadResources(program), images));
}

RuntimeImages LoadRuntimeImages(const fs::path& stub, const fs::path& helpers, const fs::path& uninstaller) {
  RuntimeImages images;
  images.Stub = LoadImage(stub, true);
  images.UnpackLibrary = LoadImage(helpers / "unpack.dll", true);
  images.CodecLibrary = LoadImage(helpers / "codec.dll", true);
  images.MusicLibrary = LoadImage(helpers / "music.dll", true);
  if (!uninstaller.empty()) images.Uninstaller = LoadImage(uninstaller, true);
  return images;
}

fs::path ChooseUninstaller(const BuildPlan& plan, const fs::path& chosen, const fs::path& helpers) {
  if (!chosen.empty()) return chosen;
  if (!plan.Config.IsUninstallerEnabled()) return {};
  fs::path program = helpers / "Uninstall.exe";
  if (!fs::exists(program))
    throw std::runtime_error(PathToUtf8(program) +
                             ": the manifest enables the uninstaller, but its program is not there "
                             "(build it, or name one with --uninstaller)");
  return program;
}

PackageContent EncodePackage(const BuildPlan& plan, const RuntimeImages& images, const BuildProgress& progress) {
  PackageContent content;
  content.Mode = plan.Mode;
  content.Config = plan.Config.WriteStream();
  content.UnpackLibrary = images.UnpackLibrary;
  content.CodecLibrary = images.CodecLibrary;
  content.MusicLibrary = images.MusicLibrary;
  content.Uninstaller = images.Uninstaller;

  const auto& items = plan.Config.FileItems();
  std::uint64_t total = 0, done = 0;
  for (const TCOMPILE_FILE_DATA& item : items)
    if (item.Size > 0) total += static_cast<std::uint64_t>(item.Size);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (plan.Sources[i].empty()) continue;  // folders have no chunk
    std::string bytes = ReadWholeFile(plan.Sources[i]);
    if (static_cast<std::int64_t>(bytes.size()) != items[i].Size)
      throw std::runtime_error(PathToUtf8(plan.Sources[i]) + ": the file changed while the setup was built");
    FileBlocks file;
    file.Index = static_cast<std::uint32_t>(items[i].Index);
    file.Blocks = EncodeFileBlocks(plan.Mode, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                   plan.BlockSize);
    content.Files.push_back(std::move(file));
    done += bytes.size();
    if (progress) progress(done, total);
  }
  return content;
}

// A block, its 4-byte size and what compression may add to incompressible
// data must fit one volume.
static void CheckVolumeSize(BuildPlan& plan) {
  if (plan.VolumeSize < kMinVolumeSize)
    throw std::runtime_error("the volume size " + std::to_string(plan.VolumeSize) +
                             " is smaller than 65536 bytes (64 KiB)");
  std::uint64_t largest = plan.VolumeSize - 1024;
  if (plan.BlockSize <= largest) return;
  if (plan.BlockSizeGiven)
    throw std::runtime_error("the block size " + std::to_string(plan.BlockSize) + " does not fit volumes of " +
                             std::to_string(plan.VolumeSize) + " bytes (at most " + std::to_string(largest) + ")");
  plan.BlockSize = static_cast<std::size_t>(plan.VolumeSize / 2);
}

void WriteSetup(const BuildPlan& requested, const RuntimeImages& given, const fs::path& output,
                const BuildProgress& progress) {
  BuildPlan plan = requested;
  if (plan.VolumeSize != 0) CheckVolumeSize(plan);
  RuntimeImages images = given;
  images.Stub = WithIconFile(images.Stub, plan.SetupIcon);
  if (!images.Uninstaller.empty()) images.Uninstaller = WithIconFile(images.Uninstaller, plan.UninstallerIcon);
  PackageContent content = EncodePackage(plan, images, progress);
  if (plan.VolumeSize == 0) {
    Bytes setup = WriteSelfContained(images.Stub, content);
    WriteWholeFile(output, setup.data(), setup.size());
    return;
  }
  fs::create_directories(output / "Data");
  Bytes setupDat = WriteMedia(content, plan.VolumeSize, [&](std::uint32_t volume, const Bytes& bytes) {
    WriteWholeFile(VolumePath(output, volume), bytes.data(), bytes.size());
  });
  WriteWholeFile(output / kMediaPackageName, setupDat.data(), setupDat.size());
  WriteWholeFile(output / "Setup.exe", images.Stub.data(), images.Stub.size());
}

}  // namespace anz::tools
