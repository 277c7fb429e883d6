/*
 * Packages are built in memory with the writer, read back, and compared with the plain bytes they
 * were made from. A fixture keeps both sides: the encoded blocks handed to the writer and the
 * plain text expected per file index. The round trips run once per compression mode, for the
 * self-contained, resource and media forms. The later tests overwrite trailer fields at fixed byte
 * offsets in a finished package, to show which fields the reader ignores, which it checks, and
 * what its errors say. The last ones feed the block walk and the block decoder directly, without a
 * container around them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "package/format/BlockCodec.h"
#include "package/format/ContainerReader.h"
#include "package/format/ContainerWriter.h"
#include "package/format/VolumeName.h"
#include "base/Inflate.h"
#include "text/SystemNames.h"

namespace anz {
namespace {

// The bytes of the text alone, without a terminating zero.
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Repeatable bytes that differ by seed, so that slices swapped or shifted by the reader show up.
// The i / 13 term breaks the plain step of 7: with seed 10, byte 0 is 10 and byte 13 is 10 + 91 +
// 1 = 102. Values wrap at 256.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 13);
  return b;
}

// The result is the bare encoded block. The 4-byte size in front of it is added when the package
// is written.
Bytes Encode(CompressMode mode, const Bytes& plain) { return EncodeBlock(mode, plain.data(), plain.size()); }

// Mode 2 decoded by the portable codec, as the tools do.
const UnpackBlock kUnpack = [](const std::uint8_t* data, std::size_t size) {
  return DecodeBlock(CompressMode::Unpack, data, size);
};

// Files given as their plain blocks; the content carries them encoded.
struct Fixture {
  PackageContent content;
  std::map<std::uint32_t, Bytes> plainFiles;

  explicit Fixture(CompressMode mode) {
    // The mode has to be set before the first AddFile, which encodes its blocks with it at once.
    // Set later, the trailer would name one mode and the blocks would be in another.
    content.Mode = mode;
    content.Config = BytesOf("configuration stream");
    content.UnpackLibrary = Pattern(300, 1);
    content.CodecLibrary = Pattern(500, 2);
    content.MusicLibrary = Pattern(200, 3);
    content.Uninstaller = Pattern(250, 4);
    // The indexes have gaps on purpose: a file is found by its index, not by its position in the
    // chunk table. File 3 has a one-byte block between two larger ones.
    AddFile(0, {Pattern(100, 10)});
    AddFile(3, {Pattern(64, 20), Pattern(1, 21), Pattern(90, 22)});
    AddFile(7, {});            // a chunk of length 0
    AddFile(9, {Bytes{}});     // one empty block
  }

  void AddFile(std::uint32_t index, const std::vector<Bytes>& blocks) {
    FileBlocks file{index, {}};
    // Indexing the map creates the entry even when there are no blocks, so file 7 is still
    // expected, as an empty file, in the loops over plainFiles.
    Bytes& plain = plainFiles[index];
    for (const Bytes& b : blocks) {
      // Each block is encoded on its own, so that it can be decoded without its neighbours; the
      // plain bytes are simply joined.
      file.Blocks.push_back(Encode(content.Mode, b));
      plain.insert(plain.end(), b.begin(), b.end());
    }
    content.Files.push_back(file);
  }
};

// Collects the decoded pieces of one file in the order they arrive. sourceOf picks the container
// or volume for each chunk, which lets the same helper serve all three package forms.
Bytes ReadFile(const ContainerContent& read, std::uint32_t index, const ChunkSourceOf& sourceOf) {
  Bytes out;
  DecodeFileChunks(read.Header.Chunks, index, read.Trailer.CompressMode, sourceOf, kUnpack,
                   [&](const Bytes& d) { out.insert(out.end(), d.begin(), d.end()); });
  return out;
}

void ExpectSlices(const ContainerContent& read, const PackageContent& content) {
  // A fatal assertion returns from this helper only, not from the test that called it. It stops
  // here because a container without a package has an empty header, and each comparison below
  // would fail for that one reason.
  ASSERT_TRUE(read.HasPackage);
  EXPECT_EQ(read.Trailer.PackageMarker, 6u);
  EXPECT_EQ(read.Trailer.CompressMode, static_cast<std::uint8_t>(content.Mode));
  EXPECT_EQ(read.Header.Config, content.Config);
  EXPECT_EQ(read.Header.UnpackLibrary, content.UnpackLibrary);
  EXPECT_EQ(read.Header.CodecLibrary, content.CodecLibrary);
  EXPECT_EQ(read.Header.MusicLibrary, content.MusicLibrary);
  EXPECT_EQ(read.Header.Uninstaller, content.Uninstaller);
  // The writer must record the table's size in bytes, although the reader goes by the entry count.
  EXPECT_EQ(read.Trailer.ChunkTableSize, read.Header.Chunks.size() * ChunkEntry::kSize);
}

// Carries only the mode as its parameter; each test builds its own Fixture from it, so no package
// is shared between runs.
class EveryMode : public ::testing::TestWithParam<CompressMode> {};

TEST_P(EveryMode, SelfContainedRoundTrip) {
  Fixture f(GetParam());
  Bytes stub = Pattern(1000, 99);
  Bytes file = WriteSelfContained(stub, f.content);
  ASSERT_TRUE(std::equal(stub.begin(), stub.end(), file.begin()));
  MemorySource source(file);
  ContainerContent read = ReadContainer(source);
  ExpectSlices(read, f.content);
  // Four files in a single container make four chunks, one per file, in the order they were added.
  // Entry 2 is therefore file 7, which has no blocks and so a length of 0.
  ASSERT_EQ(read.Header.Chunks.size(), 4u);
  // Offsets count from the start of the whole file, past the 16-byte gap.
  EXPECT_EQ(read.Header.Chunks[0].Offset, stub.size() + kStubGap);
  EXPECT_EQ(read.Header.Chunks[2].Length, 0u);
  // The header block is followed directly by the trailer.
  EXPECT_EQ(read.Trailer.HeaderBlock.Offset + read.Trailer.HeaderBlock.Size + 96, file.size());
  // The lambda spells out its reference return type because plain deduction would drop the
  // reference and return a copy of the source.
  for (const auto& [index, plain] : f.plainFiles)
    EXPECT_EQ(ReadFile(read, index, [&](const ChunkEntry&) -> const ByteSource& { return source; }), plain)
        << index;
  // An index that no chunk carries gives no bytes and no error.
  EXPECT_TRUE(ReadFile(read, 42, [&](const ChunkEntry&) -> const ByteSource& { return source; }).empty());
}

TEST_P(EveryMode, ResourceRoundTrip) {
  Fixture f(GetParam());
  Bytes resource = WriteResourceContainer(f.content);
  MemorySource source(resource);
  ContainerContent read = ReadContainer(source);
  ExpectSlices(read, f.content);
  // Without a stub there is no gap either, so the first chunk starts at byte 0.
  EXPECT_EQ(read.Header.Chunks[0].Offset, 0u);
  for (const auto& [index, plain] : f.plainFiles)
    EXPECT_EQ(ReadFile(read, index, [&](const ChunkEntry&) -> const ByteSource& { return source; }), plain);
}

TEST_P(EveryMode, MediaRoundTripAcrossVolumes) {
  Fixture f(GetParam());
  // Four blocks of 60 bytes take 4 * 64 = 256 bytes in the stored mode, more than one volume of
  // 200 holds, so this file has to continue in another volume.
  f.AddFile(12, {Pattern(60, 30), Pattern(60, 31), Pattern(60, 32), Pattern(60, 33)});
  const std::uint64_t volumeSize = 200;
  MediaPackage media = WriteMedia(f.content, volumeSize);
  ASSERT_GE(media.Volumes.size(), 2u);
  for (const Bytes& v : media.Volumes) EXPECT_LE(v.size(), volumeSize);

  MemorySource setupDat(media.SetupDat);
  ContainerContent read = ReadContainer(setupDat);
  ExpectSlices(read, f.content);
  // The file data lies in the volumes, so the header block comes first in the setup data.
  EXPECT_EQ(read.Trailer.HeaderBlock.Offset, 0u);
  std::vector<MemorySource> volumes;
  for (const Bytes& v : media.Volumes) volumes.emplace_back(v);
  // Volume numbers start at 1. A volume of 0 would wrap to a huge index, which at() turns into an
  // exception instead of a stray read.
  auto sourceOf = [&](const ChunkEntry& e) -> const ByteSource& { return volumes.at(e.Volume - 1); };

  int chunksOfLastFile = 0;
  for (const ChunkEntry& e : read.Header.Chunks) {
    ASSERT_GE(e.Volume, 1u);
    ASSERT_LE(e.Volume, volumes.size());
    if (e.FileIndex == 12) ++chunksOfLastFile;
  }
  EXPECT_GE(chunksOfLastFile, 2);  // the last file spans volumes
  for (const auto& [index, plain] : f.plainFiles) EXPECT_EQ(ReadFile(read, index, sourceOf), plain) << index;
}

// Every mode listed here runs through all three round trips above; a new mode is covered by adding
// it to this list.
INSTANTIATE_TEST_SUITE_P(Modes, EveryMode, ::testing::Values(CompressMode::Stored, CompressMode::Zlib,
                                                           CompressMode::Unpack));

TEST(WriteMedia, OneChunkPerVolumePieceAndBlocksNeverSplit) {
  PackageContent content;
  content.Mode = CompressMode::Stored;
  // Framed blocks of 14 bytes; volumes of 30 bytes hold two of them.
  content.Files.push_back({5, {Bytes(10, 1), Bytes(10, 2), Bytes(10, 3), Bytes(10, 4), Bytes(10, 5)}});
  MediaPackage media = WriteMedia(content, 30);
  // Two framed blocks make 28 bytes and a third would make 42, over the limit of 30. The five
  // blocks thus fall into volumes of 28, 28 and 14 bytes, and the 2 spare bytes are left unused,
  // not filled with part of a block. Each volume gives one table entry, with offsets starting
  // again at 0.
  ASSERT_EQ(media.Volumes.size(), 3u);
  EXPECT_EQ(media.Volumes[0].size(), 28u);
  EXPECT_EQ(media.Volumes[2].size(), 14u);
  MemorySource setupDat(media.SetupDat);
  ContainerContent read = ReadContainer(setupDat);
  const std::vector<ChunkEntry> expected = {
      {5, 1, 0, 0, 28}, {5, 2, 0, 0, 28}, {5, 3, 0, 0, 14}};
  EXPECT_EQ(read.Header.Chunks, expected);

  content.Files = {{1, {Bytes(40, 0)}}};
  // A block of 40 bytes takes 44 with its size. It fits no volume of 30 and may not be split, so
  // writing fails.
  EXPECT_THROW(WriteMedia(content, 30), std::length_error);
}

// The setup data is still a complete container: it has a header and a trailer, just an empty chunk
// table.
TEST(WriteMedia, NoFilesGivesNoVolumes) {
  PackageContent content;
  MediaPackage media = WriteMedia(content, 100);
  EXPECT_TRUE(media.Volumes.empty());
  MemorySource setupDat(media.SetupDat);
  ContainerContent read = ReadContainer(setupDat);
  EXPECT_EQ(read.Trailer.ChunkCount, 0);
  EXPECT_TRUE(read.Header.Chunks.empty());
}

TEST(FileSource, ReadsAWrittenPackageAndRefusesReadsPastItsEnd) {
  Fixture f(CompressMode::Zlib);
  const Bytes bytes = WriteResourceContainer(f.content);
  // The new GUID in the name keeps parallel or repeated runs from using each other's file.
  const std::string path = TempFolderPath() + "anz-package-" + NewGuidName() + ".dat";
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
  }
  {
    // The inner scope closes the source before the file is removed, since Windows does not
    // normally delete a file that is still open.
    FileSource source(path);
    EXPECT_EQ(source.Size(), bytes.size());
    ContainerContent read = ReadContainer(source);
    ExpectSlices(read, f.content);
    EXPECT_EQ(ReadFile(read, 3, [&](const ChunkEntry&) -> const ByteSource& { return source; }), f.plainFiles[3]);
    std::uint8_t byte;
    EXPECT_THROW(source.ReadAt(bytes.size(), &byte, 1), FormatError);
    // This read starts on the last byte and runs one past it, so checking the start offset alone
    // would let it through.
    EXPECT_THROW(source.ReadAt(bytes.size() - 1, &byte, 2), FormatError);
  }
  std::remove(path.c_str());
  // Braces are needed: with parentheses the statement would declare a variable called path. The
  // file is gone by now, so opening it must fail in the constructor.
  EXPECT_THROW(FileSource{path}, FileError);
}

TEST(VolumeFileName, AtLeastFourDigits) {
  struct Case { std::uint32_t volume; const char* name; };
  // Four digits are the least, not the most. The last case is the largest 32-bit number, which a
  // signed format would print as -1.
  const Case cases[] = {{1, "Data\\_0001.dat"}, {12, "Data\\_0012.dat"}, {9999, "Data\\_9999.dat"},
                        {10000, "Data\\_10000.dat"}, {4294967295u, "Data\\_4294967295.dat"}};
  for (const Case& c : cases) EXPECT_EQ(VolumeFileName(c.volume), c.name);
}

// The trailer's fields by their byte offset, for tests that edit them.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  // Lowest byte first: 0xA5C3E1F7 is stored as F7 E1 C3 A5. Nothing checks the range, so the
  // caller must leave four bytes after the offset.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The trailer is the last 96 bytes. A shorter buffer would make the subtraction wrap.
std::size_t TrailerAt(const Bytes& b) { return b.size() - 96; }

TEST(ReadContainer, ReservedTrailerBytesAreIgnored) {
  Fixture f(CompressMode::Zlib);
  Bytes file = WriteResourceContainer(f.content);
  std::size_t t = TrailerAt(file);
  // From 24 on these words come every 12 bytes, each in front of an offset and size pair: 24 is
  // ignored, 28 and 32 place the configuration. The non-zero filler would show if the reader took
  // one for an offset or a size.
  for (std::size_t at : {4u, 24u, 36u, 48u, 60u, 72u, 84u}) PutU32(file, t + at, 0xA5C3E1F7u);
  for (std::size_t at : {9u, 10u, 11u}) file[t + at] = 0xEE;  // after the mode byte
  MemorySource source(file);
  ContainerContent read = ReadContainer(source);
  ExpectSlices(read, f.content);
  EXPECT_EQ(ReadFile(read, 3, [&](const ChunkEntry&) -> const ByteSource& { return source; }),
            f.plainFiles[3]);
  // ChunkTableSize is not read either: the count alone decides.
  PutU32(file, t + 20, 7);
  EXPECT_EQ(ReadContainer(MemorySource(file)).Header.Chunks.size(), 4u);
}

// An absent uninstaller is a descriptor of size 0 and reads back as empty bytes, not as an error.
TEST(ReadContainer, NoChunksAndNoUninstaller) {
  PackageContent content;
  content.Config = BytesOf("cfg");
  Bytes file = WriteSelfContained(Bytes(64, 0x4D), content);
  ContainerContent read = ReadContainer(MemorySource(file));
  EXPECT_TRUE(read.HasPackage);
  EXPECT_EQ(read.Trailer.ChunkCount, 0);
  EXPECT_TRUE(read.Header.Chunks.empty());
  EXPECT_EQ(read.Trailer.Uninstaller.Size, 0u);
  EXPECT_TRUE(read.Header.Uninstaller.empty());
  EXPECT_EQ(read.Header.Config, BytesOf("cfg"));

  // A negative count means no entries as well.
  PutU32(file, TrailerAt(file) + 12, 0xFFFFFFFFu);
  EXPECT_TRUE(ReadContainer(MemorySource(file)).Header.Chunks.empty());
}

// Counts what is read, to show that a zero marker stops everything.
class CountingSource : public MemorySource {
 public:
  using MemorySource::MemorySource;
  // Mutable because ReadAt is const in the base class and still has to record its calls.
  mutable std::vector<std::pair<std::uint64_t, std::size_t>> reads;
  void ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
    reads.emplace_back(offset, n);
    MemorySource::ReadAt(offset, out, n);
  }
};

// A marker of 0 is a valid answer, not damage: the reader returns without a package instead of
// throwing. The single read recorded must be the 96 trailer bytes at the end.
TEST(ReadContainer, ZeroMarkerReadsOnlyTheTrailer) {
  Fixture f(CompressMode::Zlib);
  Bytes file = WriteResourceContainer(f.content);
  PutU32(file, TrailerAt(file), 0);
  PutU32(file, TrailerAt(file) + 76, 0xFFFFFFF0u);  // a header block that could not be read
  CountingSource source(file);
  ContainerContent read = ReadContainer(source);
  EXPECT_FALSE(read.HasPackage);
  EXPECT_TRUE(read.Header.Chunks.empty());
  EXPECT_TRUE(read.Header.Config.empty());
  ASSERT_EQ(source.reads.size(), 1u);
  EXPECT_EQ(source.reads[0].first, file.size() - 96);
  EXPECT_EQ(source.reads[0].second, 96u);
}

TEST(ReadContainer, NamesTheDescriptorThatPointsOutside) {
  Fixture f(CompressMode::Zlib);
  const Bytes good = WriteResourceContainer(f.content);
  ContainerContent original = ReadContainer(MemorySource(good));
  // The uninstaller is the last slice of the header block, so its end is the block's inflated
  // size, the limit for the offsets and sizes in the table below.
  std::uint32_t inflated = original.Trailer.Uninstaller.Offset + original.Trailer.Uninstaller.Size;
  struct Case { std::size_t field; std::uint32_t value; std::string message; };
  const std::string size = std::to_string(good.size());
  const std::string block = std::to_string(inflated);
  // Each case breaks one field, either an offset or a size. The large values test for overflow:
  // the music image has 200 bytes, so an offset of 0xFFFFFFFF plus 200 is 199 in 32 bits and would
  // seem to lie inside. The header block is measured against the container, the other slices
  // against the inflated block.
  const Case cases[] = {
      {76, std::uint32_t(good.size()), "package: header block (offset " + size + ", size " +
                    std::to_string(original.Trailer.HeaderBlock.Size) + ") lies outside the " + size +
                    "-byte container"},
      {80, 0xFFFFFFFFu, "lies outside the " + size + "-byte container"},
      {28, inflated, "package: configuration (offset " + block + ", size "},
      {44, inflated + 1, "package: UnpackLibrary image (offset"},
      {56, 0x80000000u, "package: CodecLibrary image"},
      {64, 0xFFFFFFFFu, "package: MusicLibrary image"},
      {88, inflated, "package: uninstaller image (offset " + block + ", size 250) lies outside the " + block +
                  "-byte header block"},
      {12, 1000000, "package: chunk table (offset 0, 1000000 entries) lies outside"},
      {16, inflated - 10, "package: chunk table"},
  };
  for (const Case& c : cases) {
    Bytes file = good;
    PutU32(file, TrailerAt(file) + c.field, c.value);
    try {
      ReadContainer(MemorySource(file));
      ADD_FAILURE() << "field " << c.field << " was accepted";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ReadContainer, TooSmallAndUninflatable) {
  // One byte less than a trailer.
  EXPECT_THROW(ReadContainer(MemorySource(Bytes(95, 6))), FormatError);
  Fixture f(CompressMode::Zlib);
  Bytes file = WriteResourceContainer(f.content);
  ContainerContent read = ReadContainer(MemorySource(file));
  file[read.Trailer.HeaderBlock.Offset + 1] ^= 0xFF;  // the zlib header check fails
  EXPECT_THROW(ReadContainer(MemorySource(file)), InflateError);
}

TEST(ForEachBlock, TruncatedBlockIsAnErrorNotAShortFile) {
  // The first block takes bytes 0 to 13 and the second starts at 14 and ends at 38. The first case
  // lacks its last byte and the second keeps only two bytes of its size. In the third the first
  // block is whole, yet the chunk's own range is what gets reported.
  Bytes chunk;
  AppendFramedBlock(chunk, Bytes(10, 7));
  AppendFramedBlock(chunk, Bytes(20, 8));
  const std::uint32_t length = static_cast<std::uint32_t>(chunk.size());
  struct Case { std::size_t keep; std::uint32_t chunkLength; std::string message; };
  const Case cases[] = {
      {chunk.size() - 1, length - 1, "package: block at offset 14 is truncated"},
      {16, 16, "package: block at offset 14 is truncated"},  // size prefix cut
      {14, 20, "package: chunk (offset 0, length 20) lies outside the 14-byte container"},
  };
  for (const Case& c : cases) {
    Bytes cut(chunk.begin(), chunk.begin() + c.keep);
    try {
      ForEachBlock(MemorySource(cut), 0, c.chunkLength, [](Bytes&) {});
      ADD_FAILURE() << c.message;
    } catch (const FormatError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(ForEachBlock, ABlockStartingInsideTheChunkIsReadWhole) {
  Bytes chunk;
  AppendFramedBlock(chunk, BytesOf("abc"));
  AppendFramedBlock(chunk, BytesOf("defgh"));
  AppendFramedBlock(chunk, BytesOf("never"));
  std::string seen;
  // The length ends inside the second block: it is still read whole, the
  // third is not reached.
  ForEachBlock(MemorySource(chunk), 0, 9, [&](Bytes& b) { seen.append(b.begin(), b.end()); seen += '|'; });
  EXPECT_EQ(seen, "abc|defgh|");
  seen.clear();
  // A length of 0 reads nothing, although a valid block starts at 7.
  ForEachBlock(MemorySource(chunk), 7, 0, [&](Bytes&) { seen = "read"; });
  EXPECT_EQ(seen, "");
}

TEST(DecodeChunkBlock, ModesAndErrors) {
  Bytes plain = Pattern(500, 5);
  EXPECT_EQ(DecodeChunkBlock(0, Bytes(plain), nullptr), plain);
  EXPECT_EQ(DecodeChunkBlock(1, DeflateBuffer(plain.data(), plain.size()), nullptr), plain);
  // Reversing stands in for a real codec: "cba" can only come back if the callback was called and
  // its result used.
  UnpackBlock reverse = [](const std::uint8_t* d, std::size_t n) { return Bytes(std::make_reverse_iterator(d + n), std::make_reverse_iterator(d)); };
  EXPECT_EQ(DecodeChunkBlock(2, BytesOf("abc"), reverse), BytesOf("cba"));
  // Mode 2 cannot be decoded without a callback, and mode 3 is unknown; both are format errors.
  // The stored and zlib modes never need the callback, so null is fine there.
  EXPECT_THROW(DecodeChunkBlock(2, BytesOf("abc"), nullptr), FormatError);
  EXPECT_THROW(DecodeChunkBlock(3, BytesOf("abc"), nullptr), FormatError);
  EXPECT_THROW(DecodeChunkBlock(1, BytesOf("not zlib"), nullptr), InflateError);
}

}  // namespace
}  // namespace anz
