// Signing what a setup carries: every program it writes to disk and loads
// or starts (the three helper libraries and the uninstall program) is
// signed before it goes into the package, in the order the package holds
// them; the setup program itself is signed last, once it is written.
#pragma once

#include <string>
#include <vector>

#include "build/SetupBuilder.h"
#include "common/CodeSigning.h"

namespace anz::tools {

// A program the package carries: the file name a signing command sees
// (and errors give) and its image.
struct CarriedImage {
  const char* FileName;
  Bytes* Image;
};

// The images of `images` the package carries, in package order: unpack.dll,
// codec.dll, music.dll, then Uninstall.exe when there is one. The setup
// program is not among them.
std::vector<CarriedImage> CarriedImages(RuntimeImages& images);

// Signs each carried image in that order, in place. A signature one already
// has is dropped first (a re-signed program keeps no stale table); without
// a way of signing nothing changes.
void SignCarriedPrograms(RuntimeImages& images, const SigningOptions& signing);

}  // namespace anz::tools
