// The icon of the setup and uninstall programs: resource directories read
// from a program assembled here field by field, the main icon replaced in a
// new section while everything else stays, and the faults that stop it.
#include <gtest/gtest.h>

#include <algorithm>

#include "ToolsFixture.h"
#include "common/IconFile.h"
#include "common/PeResources.h"
#include "inspect/PackageFile.h"
#include "base/ByteIo.h"

namespace anz::tools::test {
namespace {

// Writes the low `n` bytes of `value`, lowest first, and first grows the buffer with zeros if it
// is too short. Fields can therefore be set in an empty buffer: Put(ico, 2, 1, 2) leaves the four
// bytes 0, 0, 1, 0. `n` must be 1 to 4, because a shift by 32 bits or more is undefined.
void Put(Bytes& b, std::size_t at, std::uint32_t value, int n) {
  if (b.size() < at + static_cast<std::size_t>(n)) b.resize(at + static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}
// The inverse of Put: starts at the highest byte and shifts it up, so the bytes 00 30 00 00 give
// 0x3000. at() throws when a field lies past the end, which fails the test instead of reading
// foreign memory.
std::uint32_t Get(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
  return v;
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// File positions in the headers: the optional header follows 4 signature bytes and 20 bytes of
// file header, at 0x58. Its PE32 form has 96 bytes of fixed fields and 16 directories of 8 bytes,
// 224 in all, so the section table starts at 0x138.
const std::size_t kPe = 0x40, kOptional = kPe + 24, kDirectories = kOptional + 96, kSections = kOptional + 224;
// The lengths matter to the hand-made layout below: 20 bytes at 280 end at 300, before the group
// at 304, and the 11 bytes of kExtra at 264 end at 275. Longer texts would overwrite their
// neighbours.
const std::string kImage = "old icon image bytes";
const std::string kExtra = "extra bytes";

}  // namespace

// A PE32 program of two sections: code at 0x1000 (file 0x200) and the
// resources at 0x2000 (file 0x400): a named type "BLOB" with the name
// "EXTRA", one icon image (3/1) and its group (14/1), language 2052.
Bytes TinyProgram() {
  // 0x200 bytes each for the headers, the code and the resources. Fields that are not set below
  // stay zero.
  Bytes b(0x600, 0);
  b[0] = 'M';
  b[1] = 'Z';
  // The field at 0x3C of the DOS header holds the position of the PE header; readers follow it
  // instead of assuming a fixed place.
  Put(b, 0x3C, kPe, 4);
  // Stored lowest byte first, this number becomes the characters `P`, `E` and two zero bytes.
  Put(b, kPe, 0x00004550, 4);
  Put(b, kPe + 4, 0x14C, 2);
  Put(b, kPe + 6, 2, 2);     // sections
  Put(b, kPe + 20, 224, 2);  // optional header size
  Put(b, kOptional, 0x10B, 2);
  Put(b, kOptional + 32, 0x1000, 4);  // section alignment
  Put(b, kOptional + 36, 0x200, 4);   // file alignment
  // The last section starts at 0x2000 and is 0x200 long; rounded up to the alignment of 0x1000 the
  // image ends at 0x3000. That is also the address a further section will get.
  Put(b, kOptional + 56, 0x3000, 4);  // size of image
  Put(b, kOptional + 60, 0x200, 4);   // size of headers
  Put(b, kOptional + 92, 16, 4);
  // Directories are 8 bytes each, so +16 is entry 2, the resource directory: its address, then its
  // size.
  Put(b, kDirectories + 16, 0x2000, 4);
  Put(b, kDirectories + 20, 0x200, 4);
  // Fills one 40-byte section header. The name is copied without a terminator into a field of 8
  // zeroed bytes; after it come the size in memory, the address, the size in the file and the file
  // position.
  auto section = [&](int i, const char* name, std::uint32_t va, std::uint32_t raw) {
    std::size_t at = kSections + 40u * static_cast<unsigned>(i);
    std::copy(name, name + std::char_traits<char>::length(name), b.begin() + static_cast<std::ptrdiff_t>(at));
    Put(b, at + 8, 0x200, 4);
    Put(b, at + 12, va, 4);
    Put(b, at + 16, 0x200, 4);
    Put(b, at + 20, raw, 4);
  };
  section(0, ".text", 0x1000, 0x200);
  // A filler other than zero, so that code which was moved or overwritten shows up when the bytes
  // are compared later.
  std::fill(b.begin() + 0x200, b.begin() + 0x400, std::uint8_t{0xCC});
  section(1, ".rsrc", 0x2000, 0x400);

  const std::size_t r = 0x400;
  // A resource directory has a 16-byte header that ends with two counts. Entries with names must
  // come before those with numbers, which is why BLOB is entry 0 of the root.
  auto directory = [&](std::size_t at, int named, int numbered) {
    Put(b, r + at + 12, static_cast<std::uint32_t>(named), 2);
    Put(b, r + at + 14, static_cast<std::uint32_t>(numbered), 2);
  };
  // Entries of 8 bytes follow the directory header. The high bit of the first field marks an
  // offset to a name instead of a number; the high bit of the second marks another directory
  // instead of a data entry. Both offsets count from the start of the resource section.
  auto entry = [&](std::size_t dir, int i, std::uint32_t name, std::uint32_t target) {
    Put(b, r + dir + 16 + 8u * static_cast<unsigned>(i), name, 4);
    Put(b, r + dir + 20 + 8u * static_cast<unsigned>(i), target, 4);
  };
  // Root at 0 (3 entries, 40 bytes); type tables at 40, 64, 88; name
  // tables at 112, 136, 160; data entries at 184, 200, 216; names at 232
  // ("BLOB") and 248 ("EXTRA"); data from 264.
  directory(0, 1, 2);
  entry(0, 0, 0x80000000u | 232, 0x80000000u | 40);
  entry(0, 1, 3, 0x80000000u | 64);
  entry(0, 2, 14, 0x80000000u | 88);
  directory(40, 1, 0);
  entry(40, 0, 0x80000000u | 248, 0x80000000u | 112);
  directory(64, 0, 1);
  entry(64, 0, 1, 0x80000000u | 136);
  directory(88, 0, 1);
  entry(88, 0, 1, 0x80000000u | 160);
  // The third level, one table per resource with the language as its only entry. For i = 1 the
  // table is at 112 + 24 = 136 and points to the data entry at 184 + 16 = 200, without the high
  // bit because the tree ends there.
  for (int i = 0; i < 3; ++i) {
    directory(112 + 24u * static_cast<unsigned>(i), 0, 1);
    entry(112 + 24u * static_cast<unsigned>(i), 0, 2052, 184 + 16u * static_cast<unsigned>(i));
  }
  // Names are a 16-bit character count followed by UTF-16 units with no terminator. `BLOB` takes 2
  // + 8 bytes and ends at 242, before `EXTRA` at 248.
  auto name = [&](std::size_t at, const std::string& text) {
    Put(b, r + at, static_cast<std::uint32_t>(text.size()), 2);
    for (std::size_t i = 0; i < text.size(); ++i) Put(b, r + at + 2 + 2 * i, static_cast<unsigned char>(text[i]), 2);
  };
  name(232, "BLOB");
  name(248, "EXTRA");
  // Unlike the tree's offsets, a data entry holds an address in the loaded image: position 280
  // (0x118) is stored as 0x2118, while the bytes go to the file at 0x400 + 280.
  auto data = [&](std::size_t leaf, std::size_t at, const Bytes& bytes) {
    Put(b, r + leaf, 0x2000 + static_cast<std::uint32_t>(at), 4);
    Put(b, r + leaf + 4, static_cast<std::uint32_t>(bytes.size()), 4);
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(r + at));
  };
  data(184, 264, Text(kExtra));
  data(200, 280, Text(kImage));
  // A group is a 6-byte header and one 14-byte entry per image. The order of the calls counts: the
  // two Puts bring the buffer to exactly 6 bytes, so the insert lands at 6 to 13, the size at 14
  // and the image id at 18.
  Bytes group;
  Put(group, 2, 1, 2);
  Put(group, 4, 1, 2);
  group.insert(group.end(), {16, 16, 0, 0, 1, 0, 32, 0});
  Put(group, 14, static_cast<std::uint32_t>(kImage.size()), 4);
  Put(group, 18, 1, 2);  // image id 1
  data(216, 304, group);
  return b;
}

namespace {

// An .ico file of two images, laid out by hand.
Bytes TwoImageIcon() {
  Bytes ico;
  Put(ico, 2, 1, 2);
  Put(ico, 4, 2, 2);
  const std::string images[2] = {std::string("\x89PNG big image", 14), "small BMP image"};
  // The images start behind the 6-byte header and two entries of 16 bytes, at 38. The first is 14
  // bytes long, so the second starts at 52 and the file ends at 67.
  std::uint32_t offset = 6 + 32;
  for (int i = 0; i < 2; ++i) {
    std::size_t at = 6 + 16u * static_cast<unsigned>(i);
    // A width or height of 0 stands for 256 in an icon file, since the field is one byte.
    Put(ico, at, i == 0 ? 0 : 16, 1);
    Put(ico, at + 1, i == 0 ? 0 : 16, 1);
    Put(ico, at + 4, 1, 2);
    Put(ico, at + 6, 32, 2);
    Put(ico, at + 8, static_cast<std::uint32_t>(images[i].size()), 4);
    Put(ico, at + 12, offset, 4);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  // Must come after the loop: the last Put has brought the buffer to exactly 38 bytes, the offset
  // written for the first image.
  for (const std::string& image : images) ico.insert(ico.end(), image.begin(), image.end());
  return ico;
}

TEST(ProgramIcon, ReadsTheResourceDirectoryAsLaidOut) {
  std::vector<Resource> resources = ReadResources(TinyProgram());
  // ASSERT rather than EXPECT, because the indexing below would run past a shorter list.
  ASSERT_EQ(resources.size(), 3u);
  EXPECT_EQ(resources[0].Type.Text, u"BLOB");
  EXPECT_EQ(resources[0].Name.Text, u"EXTRA");
  EXPECT_EQ(resources[0].Language, 2052);
  EXPECT_EQ(resources[0].Data, Text(kExtra));
  EXPECT_EQ(resources[1].Type.Number, kResourceIcon);
  EXPECT_EQ(resources[1].Data, Text(kImage));
  // Goes from the group to its image by id and joins the two: size and bit count come from the
  // group entry, the bytes from the icon resource.
  std::vector<IconImage> icon = MainIcon(resources);
  ASSERT_EQ(icon.size(), 1u);
  EXPECT_EQ(icon[0].Width, 16);
  EXPECT_EQ(icon[0].BitCount, 32);
  EXPECT_EQ(icon[0].Data, Text(kImage));
}

TEST(ProgramIcon, ReplacesTheMainIconAndKeepsTheRest) {
  Bytes program = TinyProgram();
  program.insert(program.end(), {'t', 'a', 'i', 'l'});  // bytes behind the sections
  Bytes ico = TwoImageIcon();
  // The sequence the tests of replacement share: read the resources, exchange the icon in the
  // list, write the list into a copy of the program.
  Bytes changed = WithResources(program, WithMainIcon(ReadResources(program), ReadIconFile(ico)));

  std::vector<Resource> resources = ReadResources(changed);
  // Equal byte for byte, so the order of the images, their sizes and the 0 for 256 all survive the
  // way into the resources and back.
  EXPECT_EQ(WriteIconFile(MainIcon(resources)), ico);
  // The named resource is still found, with its language; the old image is gone.
  auto extra = std::find_if(resources.begin(), resources.end(), [](const Resource& r) { return r.Name.Text == u"EXTRA"; });
  ASSERT_NE(extra, resources.end());
  EXPECT_EQ(extra->Data, Text(kExtra));
  // Looks at the resource list only. The old image's bytes are still in the file, inside the
  // renamed section, as the comparison of the old bytes below requires.
  EXPECT_EQ(std::count_if(resources.begin(), resources.end(), [](const Resource& r) { return r.Data == Text(kImage); }), 0);
  for (const Resource& r : resources)
    if (r.Type.Number == kResourceIcon || r.Type.Number == kResourceGroupIcon) EXPECT_EQ(r.Language, 2052);

  // Headers: a third section at the next aligned address, the image size
  // grown to cover it, the resource directory pointing at it, the old
  // section renamed; code and old bytes unchanged; the tail still last.
  EXPECT_EQ(Get(changed, kPe + 6, 2), 3u);
  // Two headers of 40 bytes come before the third.
  std::size_t third = kSections + 80;
  EXPECT_EQ(std::string(changed.begin() + static_cast<std::ptrdiff_t>(third),
                        changed.begin() + static_cast<std::ptrdiff_t>(third) + 5), ".rsrc");
  EXPECT_EQ(Get(changed, third + 12, 4), 0x3000u);
  // The new section begins at 0x600, where the tail used to be, so the tail has to move behind it.
  EXPECT_EQ(Get(changed, third + 20, 4), 0x600u);
  EXPECT_EQ(Get(changed, kDirectories + 16, 4), 0x3000u);
  // The new section starts at 0x3000 and takes one step of 0x1000 in memory.
  EXPECT_EQ(Get(changed, kOptional + 56, 4), 0x4000u);
  // The new name is exactly 8 characters and fills the whole field, so there is no terminator to
  // look for.
  EXPECT_EQ(std::string(changed.begin() + kSections + 40, changed.begin() + kSections + 48), ".oldrsrc");
  EXPECT_TRUE(std::equal(program.begin() + 0x200, program.begin() + 0x600, changed.begin() + 0x200));
  EXPECT_EQ(std::string(changed.end() - 4, changed.end()), "tail");
  // Without the 4 bytes of the tail, the file must end on a multiple of the file alignment.
  EXPECT_EQ((changed.size() - 4) % 0x200, 0u);

  // Done twice, the second icon replaces the first.
  Bytes again = WithResources(changed, WithMainIcon(ReadResources(changed), {ReadIconFile(ico)[1]}));
  std::vector<Resource> twice = ReadResources(again);
  EXPECT_EQ(MainIcon(twice).size(), 1u);
  // The first replacement left two images; one remaining shows that images of the old group are
  // removed too, not just the group that named them.
  EXPECT_EQ(std::count_if(twice.begin(), twice.end(), [](const Resource& r) { return r.Type.Number == kResourceIcon; }), 1);
}

TEST(ProgramIcon, AProgramWithoutIconGetsGroupOne) {
  Bytes program = TinyProgram();
  std::vector<Resource> none = ReadResources(program);
  // An empty type text means a numbered type, so this drops the icon and its group and leaves only
  // the BLOB resource.
  std::erase_if(none, [](const Resource& r) { return r.Type.Text.empty(); });
  std::vector<Resource> resources = WithMainIcon(none, ReadIconFile(TwoImageIcon()));
  auto group = std::find_if(resources.begin(), resources.end(), [](const Resource& r) { return r.Type.Number == kResourceGroupIcon; });
  ASSERT_NE(group, resources.end());
  EXPECT_EQ(group->Name.Number, 1);
  // `program` itself still has its old icon of one image. Finding two shows that the list passed
  // to WithResources replaces the program's resources and is not merged with them.
  EXPECT_EQ(MainIcon(ReadResources(WithResources(program, resources))).size(), 2u);
}

// One way to spoil TinyProgram and a fragment of the message it must cause. A lambda without
// captures converts to the plain function pointer.
struct Fault {
  const char* name;
  void (*damage)(Bytes&);
  const char* expected;
};
void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

// The offsets are those of TinyProgram's layout, with resources at 0x400. There, +20 is the target
// of the root's first entry, +200 the address and +204 the size in the icon's data entry, and +304
// + 18 the image id in the group. DataOutsideItsSection claims 0x1000 bytes in a section of 0x200.
// TwoLevelsDeep sets the high bit on a language entry, turning data into a fourth level.
// NoRoomForASection puts a value where the third section header would go. A change to the layout
// must be followed here.
const Fault kProgramFaults[] = {
    {"NoMz", [](Bytes& b) { b[0] = 'X'; }, "no MZ header"},
    {"NoPe", [](Bytes& b) { b[kPe] = 'X'; }, "no PE header"},
    {"Signed", [](Bytes& b) { Put(b, kDirectories + 32, 0x600, 4); }, "signed"},
    {"NoRoomForASection", [](Bytes& b) { Put(b, kSections + 80, 0x1234, 4); }, "no room"},
    {"EntryOutsideTheDirectory", [](Bytes& b) { Put(b, 0x400 + 20, 0x80000000u | 0x7FFF0, 4); }, "outside"},
    {"DataOutsideItsSection", [](Bytes& b) { Put(b, 0x400 + 200 + 4, 0x1000, 4); }, "beyond"},
    {"AddressInNoSection", [](Bytes& b) { Put(b, 0x400 + 200, 0x9000, 4); }, "no section"},
    {"GroupNamesAMissingImage", [](Bytes& b) { Put(b, 0x400 + 304 + 18, 7, 2); }, "image 7"},
    {"TwoLevelsDeep", [](Bytes& b) { Put(b, 0x400 + 112 + 20, 0x80000000u | 184, 4); }, "three levels"},
};

class ProgramFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(ProgramFaults, StopTheBuildWithTheirReason) {
  Bytes program = TinyProgram();
  GetParam().damage(program);
  try {
    // What the inspector reads, then what the builder writes.
    MainIcon(ReadResources(program));
    // Needed besides the reading above because some conditions concern only a program that is to
    // be changed, such as the room for another section header. Whichever step throws first, the
    // message must give the same reason.
    WithResources(program, WithMainIcon(ReadResources(program), ReadIconFile(TwoImageIcon())));
    FAIL() << "no error";
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
  }
}
INSTANTIATE_TEST_SUITE_P(Icon, ProgramFaults, ::testing::ValuesIn(kProgramFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Each fault is made in its own copy of a good file. The last line reads the original and writes
// it back unchanged, which shows that the changes cause the errors.
TEST(IconFile, FaultsOfTheFile) {
  Bytes ico = TwoImageIcon();
  Bytes notIcon = ico;
  notIcon[2] = 2;  // a cursor file
  EXPECT_THROW(ReadIconFile(notIcon), FormatError);
  Bytes empty = ico;
  Put(empty, 4, 0, 2);
  EXPECT_THROW(ReadIconFile(empty), FormatError);
  Bytes outside = ico;
  // Byte 6 + 16 + 12 = 34 is the offset field of the second entry. Set to the file size of 67, it
  // leaves none of the 15 image bytes inside the file. The message counts images from 1, hence
  // `image 2`.
  Put(outside, 6 + 16 + 12, static_cast<std::uint32_t>(ico.size()), 4);
  try {
    ReadIconFile(outside);
    FAIL() << "no error";
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find("image 2"), std::string::npos) << e.what();
  }
  // 20 bytes end inside the first entry, which covers bytes 6 to 21, so the table itself is cut
  // short.
  EXPECT_THROW(ReadIconFile(Bytes(ico.begin(), ico.begin() + 20)), FormatError);
  EXPECT_EQ(WriteIconFile(ReadIconFile(ico)), ico);
}

// The file exists but its content is no icon. ReadManifest must find this out itself, while it can
// still name the line and the field.
TEST(IconFile, TheManifestNamesAnIconThatIsNone) {
  ToolsFixture fixture;
  fixture.WriteFile("product/app.ico", "not an icon");
  fs::path manifest = fixture.WriteManifest(Utf8(u8"[build]\nsetup_icon = \"app.ico\"\n"));
  try {
    ReadManifest(manifest);
    FAIL() << "no error";
  } catch (const ManifestError& e) {
    std::string text = e.what();
    EXPECT_NE(text.find("setup.toml:2:"), std::string::npos) << text;
    EXPECT_NE(text.find("build.setup_icon"), std::string::npos) << text;
    EXPECT_NE(text.find("not an icon file"), std::string::npos) << text;
  }
}

TEST(IconFile, BothProgramsOfABuildGetTheirIcons) {
  ToolsFixture fixture;
  Bytes setupIco = TwoImageIcon();
  // Holds only the small image, so the two icons differ and a mix-up of the two programs would be
  // noticed.
  Bytes uninstallIco = WriteIconFile({ReadIconFile(setupIco)[1]});
  fixture.WriteFile("product/setup.ico", std::string(setupIco.begin(), setupIco.end()));
  fixture.WriteFile("product/remove.ico", std::string(uninstallIco.begin(), uninstallIco.end()));
  fs::path manifest = fixture.WriteManifest(
      Utf8(u8"[build]\nsetup_icon = \"setup.ico\"\n[uninstaller]\nenabled = true\nicon = \"remove.ico\"\n"));
  BuildPlan plan = ReadManifest(manifest);
  RuntimeImages images = fixture.Images();
  Bytes tiny = TinyProgram();
  // Both programs start from the same bytes with the same old icon; any difference in the result
  // comes from the manifest.
  images.Stub = tiny;
  images.Uninstaller = tiny;
  fs::path output = fixture.Root() / "Setup.exe";
  WriteSetup(plan, images, output);
  std::string built = ReadBytes(output);
  Bytes program(built.begin(), built.end());  // the stub, with the package behind its sections
  // The whole setup file is passed in: the package behind the sections must not disturb reading
  // the program's resources.
  EXPECT_EQ(WriteIconFile(MainIcon(ReadResources(program))), setupIco);
  // The package behind it carries the uninstaller with its own icon.
  PackageFile package(output);
  // A reference into the header that `package` holds, so `package` has to stay alive until the
  // last check.
  const Bytes& uninstaller = package.Header().Uninstaller;
  EXPECT_EQ(WriteIconFile(MainIcon(ReadResources(Bytes(uninstaller.begin(), uninstaller.end())))), uninstallIco);
}

}  // namespace
}  // namespace anz::tools::test
