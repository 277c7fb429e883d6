// `dump`: a package's configuration written back as a manifest. Source
// paths name the files where `extract` puts them (ExtractLayout), so a
// manifest written into the extract folder builds a setup with the same
// configuration stream; each file's builder-side path and time are written
// too, since the stream holds them.
#pragma once

#include <string>

#include "common/ProgramArchitecture.h"
#include "config/CompileInfo.h"
#include "package/format/PackageTrailer.h"

namespace anz::tools {

// The manifest as UTF-8 TOML. Settings that no manifest key expresses
// (unknown keys, or values the builder would not write back byte for byte)
// are kept as [[settings]] entries. An x64 package's manifest says so
// ([build] arch), so that it builds an x64 setup again.
std::string DumpManifest(const TCompileInfo& config, std::uint8_t compressMode,
                         Architecture arch = Architecture::X86);

}  // namespace anz::tools
