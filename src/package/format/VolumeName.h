// Names of the volume files of a media package, relative to the media folder.
#pragma once

#include <cstdint>
#include <string>

namespace anz {

// "Data\_" + the number with at least four digits + ".dat": 1 gives
// "Data\_0001.dat", 10000 gives "Data\_10000.dat".
std::string VolumeFileName(std::uint32_t volume);

// The name of the media package file beside the setup program.
inline constexpr const char* kMediaPackageName = "_Setup.dat";

}  // namespace anz
