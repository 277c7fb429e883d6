// A package opened for inspection, in any of its three forms: a
// self-contained setup program, a program carrying the package as a "MEDIA"
// resource (or the bare resource bytes in a file of their own), or a media
// folder ("_Setup.dat" with Data/_NNNN.dat volumes beside it).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "config/CompileInfo.h"
#include "package/format/ContainerReader.h"

namespace anz::tools {

enum class PackageForm { SelfContained, Resource, Media };
const char* PackageFormName(PackageForm form);

// Where a media package's files are: the folder holding "_Setup.dat" and
// the setup program (the file given, else the folder's Setup.exe; empty
// when there is none).
struct MediaPlace {
  std::filesystem::path Folder;
  std::filesystem::path Program;
};
// Given "_Setup.dat", a folder holding it, or a program with "_Setup.dat"
// beside it: where its files are. Empty for any other path.
std::optional<MediaPlace> FindMediaPlace(const std::filesystem::path& path);

class PackageFile {
 public:
  // Given "_Setup.dat", a folder holding it, or a program with "_Setup.dat"
  // beside it: the media form. Otherwise the program's MEDIA resource when
  // it has one, else the file itself as a container. Throws FormatError or
  // InflateError when the package is damaged, std::runtime_error when it
  // cannot be opened.
  explicit PackageFile(const std::filesystem::path& path);

  PackageForm Form() const { return form_; }
  // The setup program: the file itself, or in the media form the folder's
  // Setup.exe (empty when there is none).
  const std::filesystem::path& Program() const { return program_; }
  // The folder holding "_Setup.dat" (media form; empty otherwise).
  const std::filesystem::path& MediaFolder() const { return mediaFolder_; }
  const PackageTrailer& Trailer() const { return content_.Trailer; }
  const HeaderContent& Header() const { return content_.Header; }
  const TCompileInfo& Config() const { return config_; }
  std::uint8_t Mode() const { return content_.Trailer.CompressMode; }

  // Where an entry's chunk lives: the container, or its volume file (opened
  // on first use; a missing volume throws).
  const ByteSource& SourceOf(const ChunkEntry& entry) const;
  // The volume file's path (media form).
  std::filesystem::path VolumePath(std::uint32_t volume) const;

  // Decodes one chunk, block by block.
  void DecodeEntry(const ChunkEntry& entry, const std::function<void(const Bytes&)>& onDecoded) const;

 private:
  PackageForm form_ = PackageForm::SelfContained;
  std::filesystem::path mediaFolder_;
  std::filesystem::path program_;
  std::unique_ptr<ByteSource> file_;
  std::unique_ptr<ByteSource> container_;
  ContainerContent content_;
  TCompileInfo config_;
  mutable std::map<std::uint32_t, std::unique_ptr<ByteSource>> volumes_;
};

}  // namespace anz::tools
