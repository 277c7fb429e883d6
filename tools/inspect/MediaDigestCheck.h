// The digests a signed media folder's Setup.exe carries for "_Setup.dat"
// and each volume (the resource "MEDIASHA256"), checked against the files
// as Setup.exe checks them before it reads them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inspect/PackageFile.h"
#include "package/format/MediaDigests.h"

namespace anz::tools {

// The digests the program carries: empty when `program` is empty, no PE
// program or without the resource. Throws FormatError when the resource is
// damaged or there more than once.
std::optional<MediaDigests> CarriedMediaDigests(const std::filesystem::path& program);
// The same for the package's setup program, in the media form only:
// Setup.exe checks none in the others.
std::optional<MediaDigests> CarriedMediaDigests(const PackageFile& package);

// "_Setup.dat is damaged: ..." (or missing, or unreadable) when the folder's
// "_Setup.dat" is not the file the digests name; empty when it is.
std::string SetupDatProblem(const std::filesystem::path& folder, const MediaDigests& digests);

// What Setup.exe would refuse, one text per file naming it: "_Setup.dat"
// or a volume that differs from its digest or cannot be read, a volume a
// chunk needs that has no digest. Empty when every file matches. Every
// volume with a digest is checked, and every volume a chunk lies in.
std::vector<std::string> MediaDigestProblems(const PackageFile& package, const MediaDigests& digests);

}  // namespace anz::tools
