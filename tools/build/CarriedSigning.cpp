/*
 * Lists the carried programs as pointers into the caller's RuntimeImages and, when signing is
 * enabled, replaces each image there with its signed bytes.
 */
#include "build/CarriedSigning.h"

#include "common/PeResources.h"

namespace anz::tools {

std::vector<CarriedImage> CarriedImages(RuntimeImages& images) {
  std::vector<CarriedImage> carried = {{"unpack.dll", &images.UnpackLibrary},
                                       {"codec.dll", &images.CodecLibrary},
                                       {"music.dll", &images.MusicLibrary}};
  if (!images.Uninstaller.empty()) carried.push_back({"Uninstall.exe", &images.Uninstaller});
  return carried;
}

void SignCarriedPrograms(RuntimeImages& images, const SigningOptions& signing) {
  if (!signing.Enabled()) return;
  // The const covers the pointer, not the bytes behind it, so the assignment changes `images`
  // itself.
  for (const CarriedImage& program : CarriedImages(images))
    *program.Image = SignProgram(WithoutSignature(*program.Image), signing, program.FileName);
}

}  // namespace anz::tools
