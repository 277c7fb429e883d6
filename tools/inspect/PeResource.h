// Finding a resource in a Windows program file: the "MEDIA" resource whose
// type is the type name "RCDATA" given as a string (not the numeric
// standard RCDATA type).
#pragma once

#include <cstdint>
#include <optional>

#include "base/ByteSource.h"

namespace anz::tools {

struct ResourcePlace {
  std::uint64_t Offset = 0;  // in the file
  std::uint32_t Size = 0;
};

// The first language's data of the resource named `name` under the string
// type `type` (both compared with ASCII letters folded). Empty when the file
// is no PE file, has no resource section or no such resource. A resource
// directory that points outside the file throws FormatError.
std::optional<ResourcePlace> FindNamedResource(const ByteSource& file, std::u16string_view type,
                                               std::u16string_view name);

}  // namespace anz::tools
