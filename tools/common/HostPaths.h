// Paths on the machine the tools run on, and the Windows-style paths the
// package stores for them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace anz::tools {

namespace fs = std::filesystem;

// A path from UTF-8 text (manifests and command lines are UTF-8).
fs::path PathFromUtf8(const std::string& utf8);
std::string PathToUtf8(const fs::path& path);

// The path in the form the portable readers open (FileSource): GBK on
// Windows, the bytes as they are elsewhere.
std::string PathForFileSource(const fs::path& path);

// The absolute path as the builder machine's Windows shows it, in UTF-8:
// on Windows itself the path with backslashes, elsewhere "Z:" followed by
// the absolute path with backslashes (what Wine shows for the root folder).
std::string WindowsPathOf(const fs::path& absolute);

// The path a package stores for a source file: relative to `base` (the
// manifest's folder) with backslashes, so that neither the building
// machine's folder names nor its place in the file system end up in the
// setup ("files\hello.txt", "..\shared\x.dll"). Where no relative path
// exists (another drive on Windows) the absolute path as WindowsPathOf.
std::string StoredPathOf(const fs::path& source, const fs::path& base);

// SOURCE_DATE_EPOCH (seconds since 1970) when set; a value that is not a
// whole non-negative number is an error, as the reproducible-builds
// convention asks.
std::optional<std::int64_t> SourceDateEpoch();

// The last-write time of a file as days since 30 December 1899. The time
// is taken in UTC (the build machine's own time zone would make builds
// differ between machines). A time later than `latest` (seconds since
// 1970) is taken as `latest`: with SOURCE_DATE_EPOCH, a fresh checkout or
// copy gives the same setup as the author's folder.
double FileTimeOf(const fs::path& file, std::optional<std::int64_t> latest = std::nullopt);

// The running program's own file (not argv[0], which is a bare name when the
// program was found on the PATH).
fs::path RunningProgramPath();

// Reads a whole file; throws std::runtime_error naming the file.
std::string ReadWholeFile(const fs::path& file);
void WriteWholeFile(const fs::path& file, const void* data, std::size_t size);

}  // namespace anz::tools
