/*
 * Finds the SHA-256 digests a setup program carries as a resource and compares them with the media
 * files on disk. The CarriedMediaDigests overloads supply the digests; SetupDatProblem and
 * MediaDigestProblems take them and answer in text, where empty means a match. Both rely on
 * Mismatch for the comparison of a file.
 */
#include "inspect/MediaDigestCheck.h"

#include <exception>
#include <set>

#include "common/HostPaths.h"
#include "common/Sha256.h"
#include "package/format/PeResourceTree.h"
#include "package/format/VolumeName.h"

namespace anz::tools {
namespace {

// Why the file does not match, or empty when it does.
std::string Mismatch(const fs::path& file, const Sha256Digest& expected) {
  // With an error code the test does not throw: a folder, or a path that cannot be examined,
  // counts as missing.
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return "is missing";
  try {
    if (Sha256DigestOfFile(file) != expected)
      return "is damaged: its SHA-256 is not the one the setup program carries (Setup.exe refuses it)";
  } catch (const std::exception& e) {
    // A read failure becomes text, so one unreadable volume does not stop the check of the others.
    return std::string("cannot be read: ") + e.what();
  }
  return {};
}

}  // namespace

std::optional<MediaDigests> CarriedMediaDigests(const fs::path& path) {
  if (path.empty()) return std::nullopt;
  const FileSource program(PathForFileSource(path));
  const std::optional<PeImage> pe = ReadPeImage(program);
  if (!pe) return std::nullopt;
  const std::optional<ResourceEntry> entry =
      FindOnlyResource(ReadResourceEntries(program, *pe), u"RCDATA", kMediaDigestsResource);
  if (!entry) return std::nullopt;
  const std::vector<std::uint8_t> bytes = program.ReadBytes(entry->Offset, entry->Size);
  return MediaDigests::Load(bytes.data(), bytes.size());
}

std::optional<MediaDigests> CarriedMediaDigests(const PackageFile& package) {
  if (package.Form() != PackageForm::Media) return std::nullopt;
  return CarriedMediaDigests(package.Program());
}

std::string SetupDatProblem(const fs::path& folder, const MediaDigests& digests) {
  const std::string why = Mismatch(folder / kMediaPackageName, digests.SetupDat);
  return why.empty() ? why : std::string(kMediaPackageName) + " " + why;
}

std::vector<std::string> MediaDigestProblems(const PackageFile& package, const MediaDigests& digests) {
  std::vector<std::string> problems;
  if (std::string why = SetupDatProblem(package.MediaFolder(), digests); !why.empty()) problems.push_back(why);

  // The set joins the volumes with a digest and those the chunks name, each once and in ascending
  // order. With two digests and chunks in volumes 2 and 3 it holds 1, 2 and 3, so a volume without
  // a digest is reported too.
  std::set<std::uint32_t> volumes;
  for (std::uint32_t v = 1; v <= digests.Volumes.size(); ++v) volumes.insert(v);
  for (const ChunkEntry& chunk : package.Header().Chunks) volumes.insert(chunk.Volume);
  for (std::uint32_t volume : volumes) {
    const std::string name = VolumeFileName(volume);
    const Sha256Digest* expected = digests.OfVolume(volume);
    std::string why = expected ? Mismatch(package.VolumePath(volume), *expected)
                               : "has no digest in the setup program (Setup.exe refuses to read it)";
    if (!why.empty()) problems.push_back(name + " " + why);
  }
  return problems;
}

}  // namespace anz::tools
