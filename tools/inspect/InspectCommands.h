// The subcommands of setup-inspect that read a package: list, test and
// extract. Output is UTF-8 text.
#pragma once

#include <filesystem>
#include <ostream>

#include "inspect/PackageFile.h"

namespace anz::tools {

// Files with sizes, destinations and flags (after the signatures of the
// setup program and of each program it carries and, for a media folder,
// whether its setup program carries digests of its files); registry items;
// shortcuts; components; pages; the other settings.
void ListPackage(const PackageFile& package, std::ostream& out);

// Checks a media folder's files against the SHA-256 digests its setup
// program carries (MediaDigestCheck), then decodes every chunk and checks
// each file's decoded length against the configuration's Size. Prints one
// line per problem (naming the file, the chunk, its volume and offset, or
// the media file that differs) and a summary; true when sound.
bool TestPackage(const PackageFile& package, std::ostream& out);
// TestPackage on the package at `path`. When it cannot be opened, a media
// folder's "_Setup.dat" that differs from the digest its setup program
// carries is reported first (Setup.exe checks it before reading it); the
// error that stopped the test is thrown on.
bool TestPackageAt(const std::filesystem::path& path, std::ostream& out);

// Writes every file item below `folder` (ExtractLayout); folder items become
// folders; then the programs the package carries, below _runtime/. Prints
// each path written.
void ExtractPackage(const PackageFile& package, const std::filesystem::path& folder, std::ostream& out);

// "overwrite,read_only,0x8000": the flag names of a Flags word.
std::string FlagNames(std::uint16_t flags);

}  // namespace anz::tools
