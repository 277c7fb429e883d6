#include "build/SetupBuilder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "build/CarriedSigning.h"
#include "common/CodeSigning.h"
#include "common/HostPaths.h"
#include "common/IconFile.h"
#include "common/Parallel.h"
#include "common/ProgramArchitecture.h"
#include "package/format/BlockCodec.h"
#include "package/format/MediaDigests.h"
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

// A program or library of another machine type than the setup's would not
// load into it (a helper library), or would run in the other registry view
// and Program Files than the setup wrote (the uninstaller). Bytes without a
// PE header declare no machine type and pass, as they always have.
void CheckMachine(const Bytes& image, const fs::path& file, Architecture arch) {
  const std::optional<std::uint16_t> machine = PeMachineOf(image);
  if (!machine || *machine == MachineOf(arch)) return;
  throw std::runtime_error(PathToUtf8(file) + ": built for " + MachineName(*machine) + ", but an " +
                           ArchitectureName(arch) + " setup carries " + MachineName(MachineOf(arch)) +
                           " programs only (name the runtime of that architecture, or build with the other --arch)");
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

RuntimeImages LoadRuntimeImages(const fs::path& stub, const fs::path& helpers, const fs::path& uninstaller,
                                Architecture arch) {
  RuntimeImages images;
  auto load = [&](Bytes& image, const fs::path& file) {
    image = LoadImage(file, true);
    CheckMachine(image, file, arch);
  };
  load(images.Stub, stub);
  load(images.UnpackLibrary, helpers / "unpack.dll");
  load(images.CodecLibrary, helpers / "codec.dll");
  load(images.MusicLibrary, helpers / "music.dll");
  if (!uninstaller.empty()) load(images.Uninstaller, uninstaller);
  return images;
}

Architecture ChooseArchitecture(const BuildPlan& plan, const std::string& option, const fs::path& stub) {
  if (const std::optional<Architecture> chosen = ParseArchitecture(option)) return *chosen;
  if (plan.ArchGiven || stub.empty()) return plan.Arch;
  const std::optional<std::uint16_t> machine = PeMachineOf(LoadImage(stub, true));
  const std::optional<Architecture> arch = machine ? ArchitectureOfMachine(*machine) : std::nullopt;
  return arch.value_or(plan.Arch);  // another machine type is refused, naming the file, when it is loaded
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

namespace {

// The package without its files' blocks.
PackageContent ContentWithoutFiles(const BuildPlan& plan, const RuntimeImages& images) {
  PackageContent content;
  content.Mode = plan.Mode;
  content.Config = plan.Config.WriteStream();
  content.UnpackLibrary = images.UnpackLibrary;
  content.CodecLibrary = images.CodecLibrary;
  content.MusicLibrary = images.MusicLibrary;
  content.Uninstaller = images.Uninstaller;
  return content;
}

[[noreturn]] void Changed(const fs::path& source) {
  throw std::runtime_error(PathToUtf8(source) + ": the file changed while the setup was built");
}

// One block on its way from a source file to the chunk writer.
struct PendingBlock {
  std::uint32_t FileIndex = 0;
  bool StartsFile = false;
  bool HasData = false;  // false: an empty file's place
  std::size_t InputSize = 0;
  Bytes Data;  // read, then encoded in place
};

// The files' bytes block by block, in the order of the file items; an empty
// file gives one block without data (its chunk of length 0).
class BlockReader {
 public:
  explicit BlockReader(const BuildPlan& plan)
      : plan_(plan), blockSize_(std::max<std::size_t>(plan.BlockSize, 1)) {}

  // Fills `block` with the next one; false when every file is read.
  bool Next(PendingBlock& block) {
    const auto& items = plan_.Config.FileItems();
    while (!in_.is_open()) {
      if (item_ == items.size()) return false;
      if (!plan_.Sources[item_].empty()) Open();  // folders have no chunk
      else ++item_;
    }
    const fs::path& source = plan_.Sources[item_];
    block.FileIndex = static_cast<std::uint32_t>(items[item_].Index);
    block.StartsFile = first_;
    first_ = false;
    block.InputSize = static_cast<std::size_t>(std::min<std::uint64_t>(left_, blockSize_));
    block.HasData = block.InputSize > 0;
    block.Data.resize(block.InputSize);
    if (block.HasData &&
        !in_.read(reinterpret_cast<char*>(block.Data.data()), static_cast<std::streamsize>(block.InputSize)))
      Changed(source);
    left_ -= block.InputSize;
    if (left_ == 0) {
      if (in_.peek() != std::ifstream::traits_type::eof()) Changed(source);
      in_.close();
      ++item_;
    }
    return true;
  }

  std::uint64_t Total() const {
    std::uint64_t total = 0;
    for (const TCOMPILE_FILE_DATA& item : plan_.Config.FileItems())
      if (item.Size > 0) total += static_cast<std::uint64_t>(item.Size);
    return total;
  }

 private:
  void Open() {
    const fs::path& source = plan_.Sources[item_];
    in_.clear();
    in_.open(source, std::ios::binary);
    if (!in_) throw std::runtime_error(PathToUtf8(source) + ": cannot open the file");
    const auto size = plan_.Config.FileItems()[item_].Size;
    left_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    first_ = true;
  }

  const BuildPlan& plan_;
  std::size_t blockSize_;
  std::size_t item_ = 0;
  std::ifstream in_;
  std::uint64_t left_ = 0;
  bool first_ = false;
};

// Blocks in flight between the reader and the chunk writer: enough that
// every encoder finds work while the oldest block is still being encoded,
// and that the last blocks can be shared out largest first.
std::size_t PipelineWindow(unsigned threads) { return 2 * std::size_t(threads) + 2; }

// A chunk sink that keeps every block (EncodePackage).
class ContentSink : public ChunkSink {
 public:
  explicit ContentSink(std::vector<FileBlocks>& files) : files_(files) {}
  void BeginFile(std::uint32_t index) override { files_.push_back({index, {}}); }
  void AddBlock(const Bytes& block) override { files_.back().Blocks.push_back(block); }
  std::vector<ChunkEntry> Finish() override { return {}; }

 private:
  std::vector<FileBlocks>& files_;
};

}  // namespace

void EncodeFiles(const BuildPlan& plan, ChunkSink& chunks, const BuildProgress& progress) {
  const unsigned threads = plan.Threads ? plan.Threads : ProcessorCount();
  BlockReader reader(plan);
  const std::uint64_t total = reader.Total();
  std::uint64_t done = 0;
  std::vector<PendingBlock> slots(PipelineWindow(threads));
  PipelineSteps steps;
  steps.Produce = [&](std::size_t slot) { return reader.Next(slots[slot]); };
  steps.Transform = [&](std::size_t slot, unsigned) {
    PendingBlock& block = slots[slot];
    if (block.HasData && plan.Mode != CompressMode::Stored)
      block.Data = EncodeBlock(plan.Mode, block.Data.data(), block.Data.size());
  };
  steps.Consume = [&](std::size_t slot) {
    PendingBlock& block = slots[slot];
    if (block.StartsFile) chunks.BeginFile(block.FileIndex);
    if (block.HasData) {
      chunks.AddBlock(block.Data);
      done += block.InputSize;
      if (progress) progress(done, total);
    }
    block = PendingBlock{};  // its memory goes back before the next block is read
  };
  steps.Cost = [&](std::size_t slot) { return std::uint64_t(slots[slot].InputSize); };
  RunPipeline(threads, slots.size(), steps);
}

PackageContent EncodePackage(const BuildPlan& plan, const RuntimeImages& images, const BuildProgress& progress) {
  PackageContent content = ContentWithoutFiles(plan, images);
  ContentSink sink(content.Files);
  EncodeFiles(plan, sink, progress);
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

namespace {

[[noreturn]] void ResourceTooLarge(std::uint64_t limit) {
  throw std::runtime_error("the package is larger than the resource form carries (at most " + std::to_string(limit) +
                           " bytes; 1 GiB keeps the image mappable by a 32-bit process): build the appended "
                           "form (--form appended) or a media folder (--volume-size)");
}

// Removes the output file when the build fails before it is done.
struct RemoveUnlessDone {
  const fs::path& File;
  bool Done = false;
  ~RemoveUnlessDone() {
    std::error_code ignored;
    if (!Done) fs::remove(File, ignored);
  }
};

// The setup program, 16 zero bytes, the chunks, the header block and the
// trailer, streamed to the file.
void WriteAppended(const BuildPlan& plan, const Bytes& stub, const PackageContent& content, const fs::path& output,
                   const BuildProgress& progress) {
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(PathToUtf8(output) + ": cannot create the file");
  auto write = [&](const std::uint8_t* data, std::size_t size) {
    if (!out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size)))
      throw std::runtime_error(PathToUtf8(output) + ": write error");
  };
  write(stub.data(), stub.size());
  const std::uint8_t gap[kStubGap] = {};
  write(gap, kStubGap);
  ContainerChunkWriter chunks(stub.size() + kStubGap, write);
  EncodeFiles(plan, chunks, progress);
  const std::uint64_t position = chunks.Position();
  Bytes tail = WriteHeaderAndTrailer(content, chunks.Finish(), position, EndAlignment::Eight);
  write(tail.data(), tail.size());
  out.close();
  if (!out) throw std::runtime_error(PathToUtf8(output) + ": write error");
}

// The setup program with the package as its resource "MEDIA" of the string
// type "RCDATA" (and the setup icon, when given, in the same resource section).
void WriteResourceForm(const BuildPlan& plan, const Bytes& stub, const PackageContent& content,
                       const fs::path& output, const BuildProgress& progress) {
  Bytes container;
  ContainerChunkWriter chunks(0, [&](const std::uint8_t* data, std::size_t size) {
    if (container.size() + size > plan.ResourceLimit) ResourceTooLarge(plan.ResourceLimit);
    container.insert(container.end(), data, data + size);
  });
  EncodeFiles(plan, chunks, progress);
  const std::uint64_t position = chunks.Position();
  Bytes tail = WriteHeaderAndTrailer(content, chunks.Finish(), position);
  if (container.size() + tail.size() > plan.ResourceLimit) ResourceTooLarge(plan.ResourceLimit);
  container.insert(container.end(), tail.begin(), tail.end());

  std::vector<Resource> resources = ReadResources(stub);
  std::erase_if(resources, [](const Resource& r) { return r.Type.Text == u"RCDATA" && r.Name.Text == u"MEDIA"; });
  if (!plan.SetupIcon.empty()) {
    std::string icon = ReadWholeFile(plan.SetupIcon);
    resources = WithMainIcon(std::move(resources), ReadIconFile(Bytes(icon.begin(), icon.end())));
  }
  Resource media;
  media.Type.Text = u"RCDATA";
  media.Name.Text = u"MEDIA";
  media.Data = std::move(container);
  resources.push_back(std::move(media));
  Bytes program = WithResources(stub, resources);
  WriteWholeFile(output, program.data(), program.size());
}

// The setup program of a media folder that is to be signed carries the
// SHA-256 of "_Setup.dat" and of every volume, so that its signature covers
// them too.
Bytes WithMediaDigests(const Bytes& stub, const MediaDigests& digests) {
  std::vector<Resource> resources = ReadResources(stub);
  std::erase_if(resources, [](const Resource& r) {
    return r.Type.Text == u"RCDATA" && r.Name.Text == kMediaDigestsResource;
  });
  Resource resource;
  resource.Type.Text = u"RCDATA";
  resource.Name.Text = kMediaDigestsResource;
  resource.Data = digests.Save();
  resources.push_back(std::move(resource));
  return WithResources(stub, resources);
}

void WriteMediaFolder(const BuildPlan& plan, const Bytes& stub, const PackageContent& content,
                      const fs::path& output, const BuildProgress& progress, bool vouch) {
  fs::create_directories(output / "Data");
  MediaDigests digests;
  MediaChunkWriter chunks(plan.VolumeSize, [&](std::uint32_t volume, const Bytes& bytes) {
    WriteWholeFile(VolumePath(output, volume), bytes.data(), bytes.size());
    if (digests.Volumes.size() < volume) digests.Volumes.resize(volume);
    digests.Volumes[volume - 1] = Sha256Of(bytes.data(), bytes.size());
  });
  EncodeFiles(plan, chunks, progress);
  Bytes setupDat = WriteHeaderAndTrailer(content, chunks.Finish(), 0);
  WriteWholeFile(output / kMediaPackageName, setupDat.data(), setupDat.size());
  digests.SetupDat = Sha256Of(setupDat.data(), setupDat.size());
  const Bytes program = vouch ? WithMediaDigests(stub, digests) : stub;
  WriteWholeFile(output / "Setup.exe", program.data(), program.size());
}

}  // namespace

void WriteSetup(const BuildPlan& requested, const RuntimeImages& given, const fs::path& output,
                const BuildProgress& progress, const SigningOptions& signing) {
  BuildPlan plan = requested;
  const bool media = plan.VolumeSize != 0;
  if (media) CheckVolumeSize(plan);
  CheckSigningTool(signing);  // before the long part
  RuntimeImages images = given;
  // A signature of the setup program would not survive the package or an
  // icon; the finished setup is signed again when asked. Nor is one kept
  // where it would survive: a media folder's Setup.exe that is not signed
  // here carries no digests of the folder's files, and a signature on it
  // would vouch for whatever "_Setup.dat" lies beside it. What the build
  // writes carries its own signature or none.
  images.Stub = WithoutSignature(images.Stub);
  if (media || plan.Form == SetupForm::Appended) images.Stub = WithIconFile(images.Stub, plan.SetupIcon);
  if (!images.Uninstaller.empty()) images.Uninstaller = WithIconFile(images.Uninstaller, plan.UninstallerIcon);
  // Signed before they go into the package, so the copies a run writes are signed.
  SignCarriedPrograms(images, signing);
  const PackageContent content = ContentWithoutFiles(plan, images);
  if (media) {
    WriteMediaFolder(plan, images.Stub, content, output, progress, signing.Enabled());
    if (!signing.Enabled()) return;
    // No unsigned program is left where a signed one was asked for.
    const fs::path program = output / "Setup.exe";
    RemoveUnlessDone unsignedProgram{program};
    SignProgramFile(program, signing, "Setup.exe");
    unsignedProgram.Done = true;
    return;
  }
  RemoveUnlessDone cleanup{output};
  if (plan.Form == SetupForm::Resource) WriteResourceForm(plan, images.Stub, content, output, progress);
  else WriteAppended(plan, images.Stub, content, output, progress);
  if (signing.Enabled()) SignProgramFile(output, signing);
  cleanup.Done = true;
}

}  // namespace anz::tools
