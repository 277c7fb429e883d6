// Paths on the machine the tools run on, and the Windows-style paths the
// package stores for them.
#pragma once

#include <cstdint>
#include <filesystem>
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

// The last-write time of a file as days since 30 December 1899. The time
// is taken in UTC (the build machine's own time zone would make builds
// differ between machines).
double FileTimeOf(const fs::path& file);

// Reads a whole file; throws std::runtime_error naming the file.
std::string ReadWholeFile(const fs::path& file);
void WriteWholeFile(const fs::path& file, const void* data, std::size_t size);

}  // namespace anz::tools
