// Icon files (.ico) and the icon resources of a program: the group that
// lists the images and one resource per image.
#pragma once

#include <cstdint>
#include <vector>

#include "common/PeResources.h"

namespace anz::tools {

struct IconImage {
  std::uint8_t Width = 0;   // 0 means 256
  std::uint8_t Height = 0;
  std::uint8_t ColorCount = 0;
  std::uint16_t Planes = 0;
  std::uint16_t BitCount = 0;
  Bytes Data;  // the image: a BMP without its file header, or a PNG
};

// The images of an .ico file, in file order. Throws FormatError when it is
// no icon file, holds no image or an image lies outside it.
std::vector<IconImage> ReadIconFile(const Bytes& file);
// An .ico file: the directory, then the images in order.
Bytes WriteIconFile(const std::vector<IconImage>& images);

// The program's main icon (its first icon group) replaced by `images`: that
// group and the images it listed go, a group of the same name and language
// (1 and neutral when there was none) lists the new images. Other icon
// groups and their images stay.
std::vector<Resource> WithMainIcon(std::vector<Resource> resources, const std::vector<IconImage>& images);
// The images of the program's main icon; empty when it has none. Throws
// FormatError when the group names an image the program lacks.
std::vector<IconImage> MainIcon(const std::vector<Resource>& resources);

}  // namespace anz::tools
