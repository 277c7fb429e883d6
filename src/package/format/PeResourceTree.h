// The resource directory of a PE program, read from its file: three levels
// (types, names, languages) of tables over data entries. The builder reads
// the stub's resources with it before writing them back, the inspector
// finds the "MEDIA" resource and the icons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/format/PeImage.h"

namespace anz {

// A resource type or name: a number, or a text when Text is not empty.
struct ResourceId {
  std::uint16_t Number = 0;
  std::u16string Text;

  bool operator==(const ResourceId&) const = default;
};

// One resource and where its data lie in the file.
struct ResourceEntry {
  ResourceId Type;
  ResourceId Name;
  std::uint16_t Language = 0;
  std::uint32_t CodePage = 0;
  std::uint64_t Offset = 0;
  std::uint32_t Size = 0;
};

// Every resource, in directory order (types, then names, then languages).
// Empty when the program has no resource directory. Throws FormatError when
// the directory is not three levels deep, a table, name or data entry lies
// outside its section's bytes in the file, the data lie outside theirs
// (PeImage::FileOffsetOf), or the tables refer to each other more often
// than such a directory could hold distinct entries.
std::vector<ResourceEntry> ReadResourceEntries(const ByteSource& file, const PeImage& pe);

// The resource named `name` of the string type `type` (texts compared with
// ASCII letters folded, as Windows finds them). Empty when there is none.
// Throws FormatError when it is there more than once, in several languages
// or under names that differ only in case: Windows would choose one by the
// user's language, and what one reader shows would not be what another
// installs.
std::optional<ResourceEntry> FindOnlyResource(const std::vector<ResourceEntry>& resources, std::u16string_view type,
                                              std::u16string_view name);

// The "MEDIA" resource of the type "RCDATA" (a text, not the numeric
// RT_RCDATA) of `file`: empty when the file is no PE program or has none;
// FindOnlyResource's fault when it is there more than once.
std::optional<ResourceEntry> FindMediaResource(const ByteSource& file);

}  // namespace anz
