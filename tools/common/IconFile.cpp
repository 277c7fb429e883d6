/*
 * Translates icons between two layouts that differ only in their directory: an .ico file, whose
 * entries give each image's offset, and a program's resources, whose group entries give an image
 * id instead. ReadIconFile and MainIcon turn either layout into a list of IconImage; WriteIconFile
 * and WithMainIcon turn such a list back. Reading goes through Get, which checks bounds, and
 * writing of multi-byte numbers through Append. The main icon is the first group resource in the
 * list, so the order of the resources matters.
 */
#include "common/IconFile.h"

#include <algorithm>

#include "base/ByteIo.h"

namespace anz::tools {
namespace {

// Reads n bytes (at most 4) as a little-endian number, going from the last byte down: 34 12 gives
// 0x1234. The bounds check comes before any access, and `what` becomes the error's text, so the
// caller decides how damage is reported.
std::uint32_t Get(const Bytes& b, std::size_t at, int n, const char* what) {
  if (at + static_cast<std::size_t>(n) > b.size()) throw FormatError(what);
  std::uint32_t value = 0;
  for (int i = n - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
  return value;
}
// The counterpart of Get: lowest byte first, and bits above n bytes are dropped.
void Append(Bytes& b, std::uint32_t value, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// ICONDIR and GRPICONDIR: reserved 0, type 1 (icon), count.
std::uint16_t CheckDirectory(const Bytes& b, const char* what) {
  if (Get(b, 0, 2, what) != 0 || Get(b, 2, 2, what) != 1) throw FormatError(what);
  return static_cast<std::uint16_t>(Get(b, 4, 2, what));
}

// A type given by name has text, and its number must then not be compared; hence both tests.
bool IsGroup(const Resource& r) { return r.Type.Text.empty() && r.Type.Number == kResourceGroupIcon; }
bool IsImage(const Resource& r) { return r.Type.Text.empty() && r.Type.Number == kResourceIcon; }

// The image ids a group lists.
std::vector<std::uint16_t> GroupImageIds(const Resource& group) {
  const char* what = "program: a damaged icon group";
  std::uint16_t count = CheckDirectory(group.Data, what);
  std::vector<std::uint16_t> ids;
  // Entries of 14 bytes follow the 6-byte header, with the image id in their last two bytes: the
  // second entry's id is at 6 + 14 + 12 = 32.
  for (std::uint16_t i = 0; i < count; ++i)
    ids.push_back(static_cast<std::uint16_t>(Get(group.Data, 6 + 14u * i + 12, 2, what)));
  return ids;
}

}  // namespace

std::vector<IconImage> ReadIconFile(const Bytes& file) {
  const char* what = "not an icon file (.ico)";
  std::uint16_t count = CheckDirectory(file, what);
  if (count == 0) throw FormatError("the icon file holds no image");
  std::vector<IconImage> images;
  for (std::uint16_t i = 0; i < count; ++i) {
    // File entries take 16 bytes, not 14, because they end in a 4-byte offset where a group has a
    // 2-byte id. The reserved byte at 3 is skipped.
    std::size_t at = 6 + 16u * i;
    IconImage image;
    image.Width = static_cast<std::uint8_t>(Get(file, at, 1, what));
    image.Height = static_cast<std::uint8_t>(Get(file, at + 1, 1, what));
    image.ColorCount = static_cast<std::uint8_t>(Get(file, at + 2, 1, what));
    image.Planes = static_cast<std::uint16_t>(Get(file, at + 4, 2, what));
    image.BitCount = static_cast<std::uint16_t>(Get(file, at + 6, 2, what));
    std::uint32_t size = Get(file, at + 8, 4, what);
    std::uint32_t offset = Get(file, at + 12, 4, what);
    // Added in 64 bits, since a 32-bit sum could wrap and pass: offset 0xFFFFFFF0 with size 0x20
    // would come out as 0x10.
    if (size == 0 || static_cast<std::uint64_t>(offset) + size > file.size())
      throw FormatError("the icon file's image " + std::to_string(i + 1) + " lies outside the file");
    image.Data.assign(file.begin() + offset, file.begin() + offset + size);
    images.push_back(std::move(image));
  }
  return images;
}

Bytes WriteIconFile(const std::vector<IconImage>& images) {
  Bytes out;
  Append(out, 0, 2);
  Append(out, 1, 2);
  Append(out, static_cast<std::uint32_t>(images.size()), 2);
  // The first image starts right behind the directory. With two images of 100 and 50 bytes the
  // offsets are 6 + 32 = 38 and 138.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const IconImage& image : images) {
    out.push_back(image.Width);
    out.push_back(image.Height);
    out.push_back(image.ColorCount);
    out.push_back(0);
    Append(out, image.Planes, 2);
    Append(out, image.BitCount, 2);
    Append(out, static_cast<std::uint32_t>(image.Data.size()), 4);
    Append(out, offset, 4);
    offset += static_cast<std::uint32_t>(image.Data.size());
  }
  // The data must follow in the order of the directory, or the offsets written above would point
  // to other images.
  for (const IconImage& image : images) out.insert(out.end(), image.Data.begin(), image.Data.end());
  return out;
}

std::vector<Resource> WithMainIcon(std::vector<Resource> resources, const std::vector<IconImage>& images) {
  ResourceId groupName{1, {}};
  std::uint16_t language = 0;
  auto group = std::find_if(resources.begin(), resources.end(), IsGroup);
  if (group != resources.end()) {
    groupName = group->Name;
    language = group->Language;
    // The name, language and image ids are taken before the erase, which invalidates `group`.
    std::vector<std::uint16_t> old = GroupImageIds(*group);
    resources.erase(group);
    std::erase_if(resources, [&](const Resource& r) {
      return IsImage(r) && r.Name.Text.empty() && std::find(old.begin(), old.end(), r.Name.Number) != old.end();
    });
  }
  // Numbering goes on above the largest image number still in use: with 3 and 7 left, the new
  // images start at 8; with none left, at 1.
  std::uint16_t nextId = 1;
  for (const Resource& r : resources)
    if (IsImage(r) && r.Name.Text.empty()) nextId = std::max<std::uint16_t>(nextId, r.Name.Number + 1);

  Resource newGroup{{kResourceGroupIcon, {}}, groupName, language, 0, {}};
  Append(newGroup.Data, 0, 2);
  Append(newGroup.Data, 1, 2);
  Append(newGroup.Data, static_cast<std::uint32_t>(images.size()), 2);
  // Each image is written twice: its description into the group, its bytes as a resource of their
  // own. The id joins the two, so both must use the same one.
  for (const IconImage& image : images) {
    std::uint16_t id = nextId++;
    newGroup.Data.push_back(image.Width);
    newGroup.Data.push_back(image.Height);
    newGroup.Data.push_back(image.ColorCount);
    newGroup.Data.push_back(0);
    Append(newGroup.Data, image.Planes, 2);
    Append(newGroup.Data, image.BitCount, 2);
    Append(newGroup.Data, static_cast<std::uint32_t>(image.Data.size()), 4);
    Append(newGroup.Data, id, 2);
    resources.push_back({{kResourceIcon, {}}, {id, {}}, language, 0, image.Data});
  }
  // With no images the group is still added, with a count of 0, and MainIcon reads such a group as
  // an empty list.
  resources.push_back(std::move(newGroup));
  return resources;
}

std::vector<IconImage> MainIcon(const std::vector<Resource>& resources) {
  std::vector<IconImage> images;
  auto group = std::find_if(resources.begin(), resources.end(), IsGroup);
  if (group == resources.end()) return images;
  const char* what = "program: a damaged icon group";
  std::vector<std::uint16_t> ids = GroupImageIds(*group);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Only the number is compared, so among images of the same number in several languages the
    // first in the list is taken.
    auto found = std::find_if(resources.begin(), resources.end(), [&](const Resource& r) {
      return IsImage(r) && r.Name.Text.empty() && r.Name.Number == ids[i];
    });
    if (found == resources.end())
      throw FormatError("program: the icon group names image " + std::to_string(ids[i]) + ", which is missing");
    // The description comes from the group's entry and only the bytes from the image resource. The
    // fields up to the bit count stand at the same places as in an .ico entry.
    const std::size_t at = 6 + 14 * i;
    IconImage image;
    image.Width = static_cast<std::uint8_t>(Get(group->Data, at, 1, what));
    image.Height = static_cast<std::uint8_t>(Get(group->Data, at + 1, 1, what));
    image.ColorCount = static_cast<std::uint8_t>(Get(group->Data, at + 2, 1, what));
    image.Planes = static_cast<std::uint16_t>(Get(group->Data, at + 4, 2, what));
    image.BitCount = static_cast<std::uint16_t>(Get(group->Data, at + 6, 2, what));
    image.Data = found->Data;
    images.push_back(std::move(image));
  }
  return images;
}

}  // namespace anz::tools
