#include "package/CustomInstallWizard.h"

#include "base/AdminFolder.h"
#include "package/PackageStreams.h"
#include "package/TempFileList.h"
#include "package/format/ChunkBlocks.h"
#include "package/format/ContainerEnd.h"
#include "package/format/ContainerReader.h"
#include "package/format/HeaderBlock.h"
#include "package/format/VolumeName.h"
#include "platform/Files.h"
#include "text/Encoding.h"
#include "text/GbkText.h"
#include "text/SystemNames.h"

namespace anz {

ProcessPaths& Paths() {
  static ProcessPaths paths;
  return paths;
}

TCustomInstallWizard::TCustomInstallWizard() : zipDll_(std::make_unique<TZipDLL>()) {}
TCustomInstallWizard::~TCustomInstallWizard() = default;

// Files beside a program that carries its own package are not its package:
// a "_Setup.dat" planted beside a signed setup must not stand in for what the
// signature covers. Only a bare setup program takes its package from there.
bool TCustomInstallWizard::HasMediaPackage() const {
  return !CarriesOwnPackage() && FileExists(Paths().ExeFolder + kMediaPackageName);
}

// A program file that cannot be read carries nothing that could be loaded.
bool TCustomInstallWizard::CarriesOwnPackage() const {
  if (carriesOwnPackage_ < 0) {
    File program;
    unsigned long error = 0;
    carriesOwnPackage_ = HasMediaResource() || (File::TryOpenForReading(Paths().ExePath, program, error) &&
                                                 CarriesPackage(FileSource(std::move(program))));
  }
  return carriesOwnPackage_ != 0;
}

bool TCustomInstallWizard::HasMediaResource() const { return anz::HasMediaResource(resourceModule_); }

namespace {

// The same folder, however its path is written (long or short names, case).
bool SameFolder(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION info[2];
  const std::string* paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    HANDLE folder = CreateFileW(GbkToWide(*paths[i]).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    const bool read = GetFileInformationByHandle(folder, &info[i]) != FALSE;
    CloseHandle(folder);
    if (!read) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

}  // namespace

bool TCustomInstallWizard::RunsAsMediaCopy() {
  std::string problem;
  const std::string runFiles = RunFilesFolder(problem);
  const std::string folder = FolderOf(Paths().ExePath);
  const std::string name = FileNameOf(folder);
  // Elevated, the run folder itself must be one only administrators can
  // change, as every run folder there is made.
  return !runFiles.empty() && name.size() > 4 && name.compare(0, 4, "anz-") == 0 &&
         SameFolder(FolderOf(folder), runFiles) &&
         (!KeepsRunFilesForAdministrators() || FolderPathDistrust(GbkToWide(folder)).empty());
}

bool TCustomInstallWizard::ReadMediaFolder() {
  std::string line;
  if (!RunsAsMediaCopy() || !ReadFirstLine(Paths().ExePath + ".bpt", line)) {
    Paths().MediaFolder.clear();
    return false;
  }
  if (!EndsWithBackslash(line)) line += '\\';
  Paths().MediaFolder = line;
  return true;
}

// The program file up to its package's trailer: a signed program's
// certificate table is not part of the package.
std::unique_ptr<ByteSource> TCustomInstallWizard::OpenProgramContainer() const {
  return std::make_unique<ProgramContainer>(std::make_unique<FileSource>(Paths().ExePath));
}

const MediaDigests* TCustomInstallWizard::CarriedDigests() const {
  if (!digestsLoaded_) {
    digests_ = LoadMediaDigests(resourceModule_);
    digestsLoaded_ = true;
  }
  return digests_.get();
}

// A media file the program vouches for is held open while it is checked and
// read, so that it cannot change in between.
std::unique_ptr<FileSource> TCustomInstallWizard::OpenMediaFile(const std::string& path) const {
  if (!CarriedDigests()) return std::make_unique<FileSource>(path);
  return std::make_unique<FileSource>(File::OpenHeldForReading(path));
}

std::unique_ptr<ByteSource> TCustomInstallWizard::OpenPackage() const {
  if (HasMediaPackage()) {
    std::unique_ptr<FileSource> package = OpenMediaFile(Paths().ExeFolder + kMediaPackageName);
    if (const MediaDigests* digests = CarriedDigests()) CheckDigest(*package, &digests->SetupDat, kMediaPackageName);
    return package;
  }
  if (HasMediaResource()) return OpenMediaResource(resourceModule_);
  return OpenProgramContainer();
}

namespace {

// A checked volume read through the handle its digest was computed on, never
// through its path: a folder on the way ("Data" may be a junction) can be
// re-pointed after the check, the open file cannot be changed. It shares the
// handle, so the file stays open as long as the wizard or any reader of it
// needs it. Like every FileSource it is read by one thread at a time (a read
// sets the handle's position, then reads; DecodeAhead leaves all reading to
// the window thread).
class CheckedVolume : public ByteSource {
 public:
  explicit CheckedVolume(std::shared_ptr<const FileSource> file) : file_(std::move(file)) {}
  std::uint64_t Size() const override { return file_->Size(); }
  void ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
    file_->ReadAt(offset, out, n);
  }
  bool TryReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
    return file_->TryReadAt(offset, out, n);
  }

 private:
  std::shared_ptr<const FileSource> file_;
};

}  // namespace

// A checked volume stays held (open without write sharing) until another
// is asked for, or ReleaseVolume: each chunk asks for its volume anew, and
// checking it again for each would read the volume once per file. Every
// chunk of it is read through that one handle. Without digests nothing is
// checked, and each source opens the volume by its path.
std::unique_ptr<ByteSource> TCustomInstallWizard::OpenVolume(std::uint32_t volume) const {
  if (HasMediaPackage()) {
    const std::string path = Paths().MediaFolder + VolumeFileName(volume);
    const MediaDigests* digests = CarriedDigests();
    if (!digests) return std::make_unique<FileSource>(path);
    if (!heldVolume_ || heldVolumeNumber_ != volume) {
      ReleaseVolume();
      std::shared_ptr<const FileSource> held = OpenMediaFile(path);
      CheckDigest(*held, digests->OfVolume(volume), VolumeFileName(volume));
      heldVolume_ = std::move(held);
      heldVolumeNumber_ = volume;
    }
    return std::make_unique<CheckedVolume>(heldVolume_);
  }
  if (HasMediaResource()) return OpenMediaResource(resourceModule_);
  return OpenProgramContainer();
}

void TCustomInstallWizard::ReleaseVolume() const { heldVolume_.reset(); }

void TCustomInstallWizard::LoadPackage(const Callback& onChooseLanguage, const Callback& onShowLoading,
                                       const Callback& onCloseLoading) {
  {
    // The package is closed however this block is left.
    struct ClosePackage {
      std::unique_ptr<ByteSource>& Stream;
      ~ClosePackage() { Stream.reset(); }
    } closePackage{packageStream_};
    packageStream_ = OpenPackage();
    trailer_ = ReadTrailer(*packageStream_);
    if (trailer_.PackageMarker != 0) {
      ReadHeaderBlock(*packageStream_);
      if (configCheck_ && !configCheck_()) return;
      if (compileInfo_.IsShowLoadingProgress() && onShowLoading) onShowLoading();
      ExtractSupportFiles();
      ChooseLanguage(onChooseLanguage);
    }
  }
  AfterPackageClosed();
  if (onCloseLoading) onCloseLoading();
}

std::string TCustomInstallWizard::PeekSetting(std::string_view section, std::string_view key) const {
  const std::unique_ptr<ByteSource> package = OpenPackage();
  const PackageTrailer trailer = ReadTrailer(*package);
  if (trailer.PackageMarker == 0) return std::string();
  HeaderContent header = SplitHeaderBlock(InflateHeaderBlock(*package, trailer), trailer);
  TCompileInfo config;
  config.ParseStream(header.Config.data(), header.Config.size());
  return config.GetValue(section, key);
}

// Every slice is checked before the first file is written, so a damaged
// header block leaves no library file behind.
void TCustomInstallWizard::ReadHeaderBlock(const ByteSource& package) {
  HeaderContent header = SplitHeaderBlock(InflateHeaderBlock(package, trailer_), trailer_);
  unpackLibraryPath_ = WriteTempLibrary("unpack.dll", header.UnpackLibrary);
  musicLibraryPath_ = WriteTempLibrary("music.dll", header.MusicLibrary);
  uninstallerImage_ = std::move(header.Uninstaller);
  codecLibraryPath_ = WriteTempLibrary("codec.dll", header.CodecLibrary);
  compileInfo_.ParseStream(header.Config.data(), header.Config.size());
  chunks_ = std::move(header.Chunks);
  chunkIndex_ = ChunkIndex(chunks_);
}

ChunkIndex::Range TCustomInstallWizard::ChunksOf(const TCOMPILE_FILE_DATA& item) const {
  const ChunkIndex::Range range = chunkIndex_.Find(static_cast<std::uint32_t>(item.Index));
  if (range.Empty() && item.Size > 0)
    Raise(FormatError("package: the chunk table has no entry for file " + std::to_string(item.Index) + " (" +
                      std::to_string(item.Size) + " bytes)"));
  return range;
}

// In the run's own folder, so that their imports found beside them can only
// be the run's own files.
std::string TCustomInstallWizard::WriteTempLibrary(const char* name, const std::vector<std::uint8_t>& image) {
  std::string path = ProcessTempFiles().RunFolder() + name;
  ProcessTempFiles().Add(path);
  WriteNewFile(path, image);
  return path;
}

// While loading, mode 2 loads the UnpackLibrary afresh for every block.
void TCustomInstallWizard::UnpackWithFreshLoader(const std::uint8_t* data, std::size_t size,
                                                 const InflateSink& sink) {
  freshLoader_ = std::make_unique<TZipDLL>();
  if (!freshLoader_->LoadUnpackLibrary(unpackLibraryPath_))
    Raise(FormatError("package: the UnpackLibrary " + unpackLibraryPath_ + " cannot be loaded"));
  freshLoader_->UnpackBuffer(data, static_cast<std::uint32_t>(size), codecLibraryPath_, sink);
  freshLoader_.reset();
}

void TCustomInstallWizard::ReportBlock(std::size_t decoded, const ProgressHandler& progress) {
  BytesDone += static_cast<std::int64_t>(decoded);
  if (progress) progress(CurrentFileName, BytesDone, BytesTotal);
}

// Each block is decoded straight into the output file: stored bytes as they
// were read, zlib through a small buffer, mode 2 from the UnpackLibrary's own
// buffer. Nothing is copied on the way, and the progress handler is called
// once per block, after its bytes are written.
void TCustomInstallWizard::CopyBlocks(std::uint32_t offset, std::uint32_t length, std::uint64_t from,
                                      OutputFile& output, const ByteSource& source, const BlockUnpacker& unpack,
                                      const ProgressHandler& progress) {
  const std::uint8_t mode = trailer_.CompressMode;
  ForEachBlockFrom(source, offset, length, from, blockBuffer_, [&](std::vector<std::uint8_t>& block) {
    std::size_t decoded = 0;
    auto write = [&](const std::uint8_t* data, std::size_t size) {
      output.Write(data, size);
      decoded += size;
    };
    switch (static_cast<CompressMode>(mode)) {
      case CompressMode::Stored:
        write(block.data(), block.size());
        break;
      case CompressMode::Zlib:
        InflateToSink(block.data(), block.size(), kMaxDecodedBlock, write);
        break;
      case CompressMode::Unpack:
        unpack(block.data(), block.size(), write);
        break;
      default:
        DecodeChunkBlock(mode, std::move(block), nullptr);  // throws: unknown mode
    }
    ReportBlock(decoded, progress);
  });
}

void TCustomInstallWizard::CopyChunk(std::uint32_t offset, std::uint32_t length, OutputFile& output,
                                     const ByteSource& source) {
  CopyBlocks(offset, length, offset, output, source,
             [this](const std::uint8_t* data, std::size_t size, const InflateSink& sink) {
               UnpackWithFreshLoader(data, size, sink);
             },
             loadProgress_);
}

void TCustomInstallWizard::CopyInstallChunk(std::uint32_t offset, std::uint32_t length, OutputFile& output,
                                            const ByteSource& source) {
  std::uint64_t from = offset;
  if (decodeAhead_ && &decodeAhead_->Source() == &source) {
    auto write = [&](const std::uint8_t* data, std::size_t size) {
      output.Write(data, size);
      ReportBlock(size, installProgress_);
    };
    if (decodeAhead_->Take({offset, length}, write, from)) return;
  }
  CopyBlocks(offset, length, from, output, source,
             [this](const std::uint8_t* data, std::size_t size, const InflateSink& sink) {
               zipDll_->UnpackBuffer(data, static_cast<std::uint32_t>(size), codecLibraryPath_, sink);
             },
             installProgress_);
}

void TCustomInstallWizard::StartDecodeAhead(const ByteSource& source, const std::vector<std::int32_t>& fileIndexes) {
  StopDecodeAhead();
  const int workers = decodeWorkers_ >= 0 ? decodeWorkers_ : DecodeAhead::WorkersForThisMachine();
  const std::uint8_t mode = trailer_.CompressMode;
  if (workers == 0 || (mode != static_cast<std::uint8_t>(CompressMode::Zlib) &&
                       mode != static_cast<std::uint8_t>(CompressMode::Unpack)))
    return;
  // Without the UnpackLibrary's decoder the first block meets that error,
  // in its place.
  UnMxZipBuffProc unpack = nullptr;
  if (mode == static_cast<std::uint8_t>(CompressMode::Unpack) && !(unpack = zipDll_->UnpackProc(codecLibraryPath_)))
    return;
  std::vector<ChunkSpan> plan;
  plan.reserve(fileIndexes.size());
  for (std::int32_t index : fileIndexes) {
    const ChunkIndex::Range range = chunkIndex_.Find(static_cast<std::uint32_t>(index));
    if (!range.Empty()) plan.push_back({chunks_[*range.Begin].Offset, chunks_[*range.Begin].Length});
  }
  auto ahead = std::make_unique<DecodeAhead>(source, mode, unpack, codecLibraryPath_, std::move(plan), workers);
  ahead->SetMessagePump(messagePump_);
  if (ahead->Running()) decodeAhead_ = std::move(ahead);
}

void TCustomInstallWizard::SetMessagePump(DecodeAhead::MessagePump pump) {
  messagePump_ = pump;
  if (decodeAhead_) decodeAhead_->SetMessagePump(pump);
}

void TCustomInstallWizard::StopDecodeAhead() {
  if (decodeAhead_) blocksDecodedAhead_ += decodeAhead_->BlocksTaken();
  decodeAhead_.reset();
}

std::uint64_t TCustomInstallWizard::BlocksDecodedAhead() const {
  return blocksDecodedAhead_ + (decodeAhead_ ? decodeAhead_->BlocksTaken() : 0);
}

void TCustomInstallWizard::ExtractFileChunks(const std::string& path, const TCOMPILE_FILE_DATA& item) {
  const ChunkIndex::Range chunks = ChunksOf(item);
  ProcessTempFiles().Add(path);
  OutputFile output(path);
  const bool media = HasMediaPackage();
  for (std::uint32_t position : chunks) {
    const ChunkEntry& entry = chunks_[position];
    if (media) {
      std::unique_ptr<ByteSource> volume = OpenVolume(entry.Volume);
      CopyChunk(entry.Offset, entry.Length, output, *volume);
    } else {
      CopyChunk(entry.Offset, entry.Length, output, *packageStream_);
    }
  }
}

namespace {

// A support file's (or its folder's) name as the package gives it; one that
// would leave the run's folder is damage.
std::string SupportName(std::string_view builderPath) {
  std::string name = PackagedFileName(builderPath);
  if (name.empty()) Raise(FormatError("package: the support file \"" + std::string(builderPath) + "\" has no usable name"));
  return name;
}

bool IsSupportFile(const TCOMPILE_FILE_DATA& item) {
  return item.Kind == kSupportFile || item.Kind == kComponentFile || item.Kind == kLanguageFile;
}

}  // namespace

void TCustomInstallWizard::ExtractSupportFiles() {
  supportFolder_ = ProcessTempFiles().RunFolder() + "support";
  ProcessTempFiles().AddFolder(supportFolder_);
  if (!CreateFolderChain(supportFolder_))
    Raise(FormatError("package: cannot create the folder " + supportFolder_));

  BytesTotal = 0;
  for (const TCOMPILE_FILE_DATA& item : compileInfo_.FileItems())
    if (IsSupportFile(item)) BytesTotal += item.Size;
  BytesDone = 1;

  for (std::size_t i = 0; i < compileInfo_.FileItems().size(); ++i) {
    TCOMPILE_FILE_DATA& item = compileInfo_.FileItems()[i];
    if (!IsSupportFile(item)) continue;
    item.Folder = item.Path;  // the builder-side path stays known
    const std::string source = item.Path;
    std::string target;
    if (item.Kind == kComponentFile) {
      // A component file stored as a bare name (it lay beside the manifest)
      // has no folder of its own: it goes straight into the support folder.
      const std::string folder = FolderOf(source);
      std::string subfolder = supportFolder_;
      if (!folder.empty()) {
        subfolder += "\\" + SupportName(folder);
        ProcessTempFiles().AddFolder(subfolder);
        if (!CreateFolderChain(subfolder)) Raise(FormatError("package: cannot create the folder " + subfolder));
      }
      target = subfolder + "\\" + SupportName(source);
    } else {
      target = supportFolder_ + "\\" + SupportName(source);
    }
    compileInfo_.ReplaceValues(source, target);
    if (item.Kind == kComponentFile) compileInfo_.ReplaceComponentFile(source, target);
    item.Path = target;
    CurrentFileName = target;
    ExtractFileChunks(target, item);
  }
}

}  // namespace anz
