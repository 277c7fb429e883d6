/*
 * Prints, checks and unpacks a setup package that has been opened as a PackageFile. Listing reads
 * the configuration and the header, while testing and extracting also decode data. Those two walk
 * the file items in order, pick the chunks whose FileIndex equals the item's Index, and pass each
 * to DecodeEntry, whose callback counts the blocks in one case and writes them in the other.
 * Configuration strings are GBK and pass through U before they are printed. The test turns a
 * damaged chunk into a FAIL line and goes on, whereas extraction lets the exception end the run.
 */
#include "inspect/InspectCommands.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "common/HostPaths.h"
#include "common/ManifestFields.h"
#include "common/Utf8Text.h"
#include "inspect/CarriedPrograms.h"
#include "inspect/ExtractLayout.h"
#include "inspect/MediaDigestCheck.h"
#include "inspect/PackageArchitecture.h"
#include "inspect/Signature.h"
#include "package/format/VolumeName.h"
#include "text/Encoding.h"
#include "text/GbkText.h"

namespace anz::tools {
namespace {

// The kind is a plain byte, so a value outside the five enumerators is possible. It prints as
// "unknown" and the listing goes on.
const char* FileKindName(std::uint8_t kind) {
  switch (kind) {
    case kProductFile: return "file";
    case kProductFolder: return "folder";
    case kSupportFile: return "support";
    case kComponentFile: return "component";
    case kLanguageFile: return "language";
  }
  return "unknown";
}

const char* RegistryTypeName(std::uint8_t type) {
  switch (type) {
    case 0: return "string";
    case 1: return "dword";
    case 2: return "binary";
  }
  return "unknown";
}

const char* ShortcutKindName(std::uint8_t kind) {
  switch (kind) {
    case 0: return "link";
    case 1: return "url";
    case 2: return "link_if_target";
  }
  return "unknown";
}

// Package text as printed: UTF-8 with no control character but tab, so a
// name cannot steer the terminal or begin a line of its own.
std::string U(const std::string& gbk) { return Printable(GbkToUtf8(gbk)); }

// A section that PageNames() does not hold gives "?"; ListPackage prints the section name in
// brackets after it, so the page can still be told.
std::string PageIdOf(const std::string& section) {
  for (const PageName& page : PageNames())
    if (page.section == section) return std::string(page.id);
  return "?";
}

// The display name of a file item: its builder-side file name, or the folder.
std::string ItemName(const TCOMPILE_FILE_DATA& item) {
  return U(item.Kind == kProductFolder ? item.Folder : FileNameOf(item.Path));
}

// The number is the chunk's zero-based position in the header's chunk table, not its FileIndex.
std::string ChunkText(const ChunkEntry& entry, std::size_t number) {
  return "chunk " + std::to_string(number) + " (volume " + std::to_string(entry.Volume) + ", offset " +
         std::to_string(entry.Offset) + ", length " + std::to_string(entry.Length) + ")";
}

// Whether the setup program is signed and who the signature names.
std::string SignatureText(const PackageFile& package) {
  // An empty program path means there is nothing to read a signature from. Otherwise the program
  // is opened again through a source of its own, which lives only for this call.
  if (package.Program().empty()) return "no setup program";
  std::unique_ptr<ByteSource> program = std::make_unique<FileSource>(PathForFileSource(package.Program()));
  return SignatureSummary(ReadSignature(*program));
}

// Whether a media folder's setup program vouches for the files beside it.
std::string DigestsText(const PackageFile& package) {
  // No digests and unreadable digests are different answers: the first is an empty optional, the
  // second an exception. Catching it here lets the rest of the listing print; TestPackage counts
  // the same exception as a problem.
  try {
    const std::optional<MediaDigests> digests = CarriedMediaDigests(package);
    if (!digests) return "none (the setup program reads the files as they are)";
    return "SHA-256 of " + std::string(kMediaPackageName) + " and " + std::to_string(digests->Volumes.size()) +
           " volume(s), checked by the setup program before it reads them";
  } catch (const std::exception& e) {
    return "damaged (" + Printable(e.what()) + ")";
  }
}

}  // namespace

// Names come out in the order of FileFlagNames(), not in the order of the bits in the word. Zero
// gives "-", so the brackets in the listing are not left empty.
std::string FlagNames(std::uint16_t flags) {
  std::string text;
  for (const FlagName& flag : FileFlagNames())
    if (flags & flag.bit) {
      text += (text.empty() ? "" : ",") + std::string(flag.name);
      // Clearing each bit once it is named leaves only the unnamed ones for the hexadecimal rest.
      // If 0x8000 has no name, a word of just that bit reaches the end unchanged and prints as
      // "0x8000".
      flags = static_cast<std::uint16_t>(flags & ~flag.bit);
    }
  if (flags) {
    char rest[16];
    std::snprintf(rest, sizeof rest, "0x%04X", flags);
    text += (text.empty() ? "" : ",") + std::string(rest);
  }
  return text.empty() ? "-" : text;
}

void ListPackage(const PackageFile& package, std::ostream& out) {
  const TCompileInfo& config = package.Config();
  out << "package: " << PackageFormName(package.Form()) << ", compression mode " << int(package.Mode()) << ", "
      << config.FileItems().size() << " file items, " << package.Header().Chunks.size() << " chunks\n";
  out << "signature: " << SignatureText(package) << "\n";
  ListCarriedSignatures(package.Header(), out);
  // Only the media form has package files lying beside the setup program, so only there can it
  // carry digests of them.
  if (package.Form() == PackageForm::Media) out << "digests: " << DigestsText(package) << "\n";
  out << "product: " << U(config.GetProductName()) << " " << U(config.GetProductVersion()) << "  guid "
      << U(config.ProductGuid()) << "\n";
  out << "architecture: " << ArchitectureText(ReadPackageArchitecture(package)) << "\n";
  TextList pages;
  config.GetEnabledPages(pages);
  out << "pages:";
  if (pages.empty()) out << " none (silent installation)";
  for (const std::string& page : pages) out << " " << PageIdOf(page) << "(" << U(page) << ")";
  out << "\n\nfiles:\n";
  const auto& items = config.FileItems();
  for (const TCOMPILE_FILE_DATA& item : items) {
    // The widest line takes 46 characters: 11 for the index, 9 for the longest kind name
    // ("component"), 20 for the size and 6 blanks. A longer kind name or a new column has to be
    // counted against the 96.
    char head[96];
    std::snprintf(head, sizeof head, "  %4d %-9s %12lld  ", item.Index, FileKindName(item.Kind),
                  static_cast<long long>(item.Size));
    // A folder item shows its folder with a closing backslash. A file shows its destination folder
    // and its file name, so folder "bin" and a source ending in app.exe give "bin\app.exe". With
    // no folder the backslash is dropped too, so the name does not look rooted.
    out << head << (item.Kind == kProductFolder ? U(item.Folder) + "\\" : (item.Folder.empty() ? "" : U(item.Folder) + "\\") + U(FileNameOf(item.Path)))
        << "  [" << FlagNames(item.Flags) << "]";
    if (!item.OsFilter.empty()) out << "  os " << U(item.OsFilter);
    if (item.Kind != kProductFolder) out << "  from " << U(item.Path);
    out << "\n";
  }
  out << "\nregistry:\n";
  for (const TCOMPILE_REG_DATA& item : config.RegistryItems())
    out << "  " << U(item.KeyPath) << "  " << (item.ValueName.empty() ? "(key only)" : U(item.ValueName)) << " = "
        << RegistryTypeName(item.ValueType) << ":" << U(item.ValueData) << "\n";
  out << "\nshortcuts:\n";
  for (const TCOMPILE_SHOTCUT_DATA& item : config.ShortcutItems()) {
    out << "  " << U(item.Location) << "\\" << U(item.Name) << " (" << ShortcutKindName(item.Kind) << ") -> "
        << U(item.Target);
    if (!item.Arguments.empty()) out << " " << U(item.Arguments);
    out << "\n";
  }
  out << "\ncomponents:\n";
  for (const TCOMPILE_COMPONENT_DATA& item : config.ComponentItems())
    out << "  " << U(item.Name) << "  " << item.Size << " bytes, runs " << (item.When ? "after" : "before")
        << " copying: " << U(item.FilePath) << (item.CheckKey.empty() ? "" : "  unless " + U(item.CheckKey) + "\\" + U(item.CheckValue)) << "\n";
  out << "\nsettings:\n";
  for (const TCOMPILE_INFO_DATA& item : config.SectionItems())
    if (item.Kind != kPageMarker)
      out << "  [" << U(item.Section) << "] " << U(item.Key) << " = " << U(item.Value) << "\n";
}

// Problems are gathered rather than thrown, so one run names as many as it can. The result is true
// only when the count is still zero at the end.
bool TestPackage(const PackageFile& package, std::ostream& out) {
  const auto& items = package.Config().FileItems();
  const auto& chunks = package.Header().Chunks;
  std::size_t problems = 0;
  // Every FAIL line of this function goes through here, which keeps the count and the output in
  // step. The text may hold exception messages, so it is made printable as a whole.
  auto report = [&](const std::string& text) {
    ++problems;
    out << "FAIL " << Printable(text) << "\n";
  };
  // A helper library of the other machine type does not load into the
  // setup; an uninstaller of the other type removes from the other view.
  const PackageArchitecture arch = ReadPackageArchitecture(package);
  out << "architecture: " << ArchitectureText(arch) << "\n";
  for (const std::string& mismatch : arch.Mismatches) report("mixed runtime: " + mismatch);
  // What Setup.exe checks before it reads the files, first.
  std::optional<MediaDigests> digests;
  // After an exception the optional stays empty, as it does when no digests are carried. The steps
  // below then skip the comparison, but the problem is already counted.
  try {
    digests = CarriedMediaDigests(package);
  } catch (const std::exception& e) {
    report(std::string("the setup program's media digests: ") + e.what());
  }
  if (digests)
    for (const std::string& problem : MediaDigestProblems(package, *digests)) report(problem);
  // The loop over the items decodes only chunks that match an item. A chunk with a stray index
  // would be passed over there without a word, so it is looked for first.
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    bool known = std::any_of(items.begin(), items.end(),
                             [&](const TCOMPILE_FILE_DATA& item) { return item.Index == std::int32_t(chunks[c].FileIndex); });
    if (!known) report(ChunkText(chunks[c], c) + ": its file index " + std::to_string(chunks[c].FileIndex) + " names no file item");
  }
  std::uint64_t checked = 0;
  for (const TCOMPILE_FILE_DATA& item : items) {
    std::string name = "file " + std::to_string(item.Index) + " " + ItemName(item);
    std::int64_t decoded = 0;
    bool broken = false;
    // Each item scans the whole chunk table, since its chunks need not lie together. The first
    // chunk that fails ends the scan for this item only.
    for (std::size_t c = 0; c < chunks.size() && !broken; ++c) {
      if (std::int32_t(chunks[c].FileIndex) != item.Index) continue;
      try {
        package.DecodeEntry(chunks[c], [&](const Bytes& block) { decoded += std::int64_t(block.size()); });
      } catch (const std::exception& e) {
        report(name + ": " + ChunkText(chunks[c], c) + ": " + e.what());
        broken = true;
      }
    }
    // The count of a broken item is partial, and comparing it would report the same damage twice.
    if (broken) continue;
    // A folder has no content, whatever its Size says. For a file of 100000 bytes, chunks of 65536
    // and 34464 pass; if the second is absent, 65536 is reported against 100000. A file without
    // chunks passes only when its Size is 0.
    std::int64_t expected = item.Kind == kProductFolder ? 0 : item.Size;
    if (decoded != expected)
      report(name + ": the configuration says " + std::to_string(item.Size) + " bytes, its chunks decode to " +
             std::to_string(decoded));
    checked += static_cast<std::uint64_t>(decoded);
  }
  if (problems == 0) {
    out << "OK: " << items.size() << " file items, " << chunks.size() << " chunks, " << checked << " bytes decoded";
    if (digests)
      out << ", " << kMediaPackageName << " and " << digests->Volumes.size() << " volume(s) match their SHA-256";
    out << "\n";
  } else {
    out << problems << " problem(s) found\n";
  }
  return problems == 0;
}

bool TestPackageAt(const fs::path& path, std::ostream& out) {
  try {
    return TestPackage(PackageFile(path), out);
  } catch (const std::exception&) {
    // This second attempt works from the path alone, because no PackageFile exists when opening
    // failed. It has its own handler so that an error in here cannot replace the first one.
    try {
      const std::optional<MediaPlace> place = FindMediaPlace(path);
      const std::optional<MediaDigests> digests = place ? CarriedMediaDigests(place->Program) : std::nullopt;
      if (digests)
        if (const std::string why = SetupDatProblem(place->Folder, *digests); !why.empty())
          out << "FAIL " << Printable(why) << "\n";
    } catch (const std::exception&) {
      // Digests that cannot be read add nothing to the error thrown on.
    }
    // The inner handler has ended by now, so this rethrows the exception the outer one caught.
    throw;
  }
}

// An exception ends the run and leaves the files written so far in place. The carried programs
// come last, so they are written only when every item succeeded.
void ExtractPackage(const PackageFile& package, const fs::path& folder, std::ostream& out) {
  const auto& items = package.Config().FileItems();
  const auto& chunks = package.Header().Chunks;
  std::vector<std::string> layout = ExtractLayout(package.Config());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The layout has one entry per item in the same order, so one index serves both.
    const fs::path relative = PathFromUtf8(layout[i]);
    // The layout keeps every path below the folder, whatever the package
    // says; this holds the writes to that should the layout ever slip.
    if (relative.has_root_path() ||
        std::any_of(relative.begin(), relative.end(), [](const fs::path& p) { return p == ".." || p == "."; }))
      throw std::logic_error(layout[i] + ": would leave the output folder");
    // Joining a path that has a root would discard the folder on its left, which is why the check
    // has to come before this line.
    fs::path target = folder / relative;
    if (items[i].Kind == kProductFolder) {
      fs::create_directories(target);
      continue;
    }
    // A file's folder need not have an item of its own, or may come later in the list.
    fs::create_directories(target.parent_path());
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error(PathToUtf8(target) + ": cannot create the file");
    // The file is the decoded blocks put end to end, so the order of the chunk table is the order
    // of the content. With no matching chunk the file stays empty.
    for (const ChunkEntry& entry : chunks)
      if (std::int32_t(entry.FileIndex) == items[i].Index)
        package.DecodeEntry(entry, [&](const Bytes& block) {
          file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        });
    if (!file) throw std::runtime_error(PathToUtf8(target) + ": write error");
    out << Printable(layout[i]) << "\n";
  }
  ExtractCarriedPrograms(package.Header(), folder, out);
}

}  // namespace anz::tools
