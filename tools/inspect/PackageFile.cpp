/*
 * Opens a package in one of its forms and gives access to its configuration and chunks. The
 * constructor settles the form, reads the container and parses the configuration stream, so a
 * constructed object has both. DecodeEntry then asks SourceOf for the bytes a chunk lies in: the
 * container itself, or a volume file of the media folder.
 */
#include "inspect/PackageFile.h"

#include <algorithm>
#include <stdexcept>

#include "common/HostPaths.h"
#include "package/format/BlockCodec.h"
#include "package/format/ContainerEnd.h"
#include "package/format/PeResourceTree.h"
#include "package/format/VolumeName.h"
#include "text/GbkText.h"

namespace anz::tools {
namespace {

// A window [offset, offset + size) of another source.
class SliceSource : public ByteSource {
 public:
  // Keeps a reference only, so the whole source must outlive the slice.
  SliceSource(const ByteSource& whole, std::uint64_t offset, std::uint64_t size)
      : whole_(whole), offset_(offset), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
    // Checked against the window, not the whole file: otherwise a bad offset could read bytes of
    // the program around the container.
    if (!Contains(offset, n)) throw FormatError("package: a read past the end of the container");
    whole_.ReadAt(offset_ + offset, out, n);
  }

 private:
  const ByteSource& whole_;
  std::uint64_t offset_, size_;
};

std::unique_ptr<ByteSource> OpenFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) throw std::runtime_error(PathToUtf8(path) + ": no such file");
  return std::make_unique<FileSource>(PathForFileSource(path));
}

bool IsMediaPackageName(const fs::path& path) {
  return SameText(PathToUtf8(path.filename()), kMediaPackageName);
}

Bytes UnpackMode2(const std::uint8_t* data, std::size_t length) {
  return DecodeBlock(CompressMode::Unpack, data, length);
}

}  // namespace

const char* PackageFormName(PackageForm form) {
  switch (form) {
    case PackageForm::SelfContained: return "self-contained";
    case PackageForm::Resource: return "MEDIA resource";
    case PackageForm::Media: return "media folder";
  }
  return "?";
}

PackageFile::PackageFile(const fs::path& path) {
  // Three ways lead to the media form: a folder, the package file itself, or another path with the
  // package file beside it. A setup program is therefore searched for its own container only if no
  // such file lies next to it.
  fs::path media;
  std::error_code error;
  if (fs::is_directory(path, error)) media = path / kMediaPackageName;
  else if (IsMediaPackageName(path)) media = path;
  else if (fs::is_regular_file(path.parent_path() / kMediaPackageName, error)) media = path.parent_path() / kMediaPackageName;

  if (!media.empty()) {
    form_ = PackageForm::Media;
    mediaFolder_ = media.parent_path();
    // A program named by the caller comes before Setup.exe in the folder; if neither exists,
    // program_ stays empty.
    if (fs::is_regular_file(path, error) && !IsMediaPackageName(path)) program_ = path;
    else if (fs::is_regular_file(mediaFolder_ / "Setup.exe", error)) program_ = mediaFolder_ / "Setup.exe";
    file_ = OpenFile(media);
    content_ = ReadContainer(*file_);
  } else {
    file_ = OpenFile(path);
    program_ = path;
    // The resource is tried first; only without one is the file itself read as a container.
    if (auto resource = FindMediaResource(*file_)) {
      form_ = PackageForm::Resource;
      container_ = std::make_unique<SliceSource>(*file_, resource->Offset, resource->Size);
    } else {
      // A signed program's certificate table follows its package.
      container_ = std::make_unique<SliceSource>(*file_, 0, ContainerEnd(*file_));
    }
    content_ = ReadContainer(*container_);
  }
  if (!content_.HasPackage) throw FormatError("package: the trailer's marker is zero: no package");
  const Bytes& stream = content_.Header.Config;
  config_.ParseStream(stream.data(), stream.size());
}

fs::path PackageFile::VolumePath(std::uint32_t volume) const {
  std::string name = VolumeFileName(volume);
  // fs::path takes a slash as a separator on every platform, but a backslash only on Windows.
  std::replace(name.begin(), name.end(), '\\', '/');
  return mediaFolder_ / PathFromUtf8(name);
}

const ByteSource& PackageFile::SourceOf(const ChunkEntry& entry) const {
  // container_ is set only outside the media form, so media chunks must not reach it.
  if (form_ != PackageForm::Media) return *container_;
  auto found = volumes_.find(entry.Volume);
  // A volume is opened at its first use and kept under its number, so later chunks share the open
  // file. This changes volumes_ in a const method: calls from several threads need a lock of the
  // caller's.
  if (found == volumes_.end()) found = volumes_.emplace(entry.Volume, OpenFile(VolumePath(entry.Volume))).first;
  return *found->second;
}

void PackageFile::DecodeEntry(const ChunkEntry& entry, const std::function<void(const Bytes&)>& onDecoded) const {
  const ByteSource& source = SourceOf(entry);
  // Offsets count from the start of the container or volume, so the range is tested against that
  // source before decoding starts.
  if (!source.Contains(entry.Offset, entry.Length))
    throw FormatError("package: chunk (offset " + std::to_string(entry.Offset) + ", length " +
                      std::to_string(entry.Length) + ") lies outside its " + std::to_string(source.Size()) +
                      "-byte file");
  DecodeChunk(source, entry.Offset, entry.Length, Mode(), UnpackMode2, onDecoded);
}

}  // namespace anz::tools
