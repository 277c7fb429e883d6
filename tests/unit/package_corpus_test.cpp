// Damaged packages: every truncation, every bit of every zlib stream and
// thousands of random bit flips of small packages in each form. A damaged
// package is refused with a FormatError or reads back its original bytes.
// Run under the sanitizers (native-asan) this also shows that no read goes
// past a buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <random>

#include "package/format/BlockCodec.h"
#include "package/format/ContainerReader.h"
#include "package/format/ContainerWriter.h"
#include "base/Inflate.h"

namespace anz {
namespace {

Bytes Pattern(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(random() % 23);  // compressible
  return b;
}

PackageContent SmallPackage(CompressMode mode) {
  PackageContent content;
  content.Mode = mode;
  content.Config = Pattern(40, 1);
  content.UnpackLibrary = Pattern(30, 2);
  content.CodecLibrary = Pattern(20, 3);
  content.MusicLibrary = Pattern(10, 4);
  content.Uninstaller = Pattern(25, 5);
  auto encode = [&](const Bytes& b) { return EncodeBlock(mode, b.data(), b.size()); };
  content.Files.push_back({0, {encode(Pattern(60, 6))}});
  content.Files.push_back({1, {encode(Pattern(33, 7)), encode(Pattern(45, 8))}});
  content.Files.push_back({2, {}});
  return content;
}

// A package in one form: the container and, for the media form, its volumes.
struct Sample {
  std::string name;
  Bytes container;
  std::vector<Bytes> volumes;
};

std::vector<Sample> Samples() {
  std::vector<Sample> samples;
  for (CompressMode mode : {CompressMode::Stored, CompressMode::Zlib, CompressMode::Unpack}) {
    std::string m = std::to_string(static_cast<int>(mode));
    PackageContent content = SmallPackage(mode);
    samples.push_back({"self-contained mode " + m, WriteSelfContained(Pattern(50, 9), content), {}});
    samples.push_back({"resource mode " + m, WriteResourceContainer(content), {}});
    MediaPackage media = WriteMedia(content, 120);
    samples.push_back({"media mode " + m, media.SetupDat, media.Volumes});
  }
  return samples;
}

const UnpackBlock unpack = [](const std::uint8_t* data, std::size_t size) {
  return DecodeBlock(CompressMode::Unpack, data, size);
};

// The bytes of every file a setup run would read, by file index; nullopt
// when the package is refused with a FormatError (an InflateError is one
// too) or when its trailer says it holds no package (a setup then installs
// nothing). Any other exception escapes and fails the test.
using FileBytes = std::map<std::uint32_t, Bytes>;
std::optional<FileBytes> ReadAll(const Bytes& container, const std::vector<Bytes>& volumes) {
  try {
    MemorySource source(container);
    ContainerContent read = ReadContainer(source);
    if (!read.HasPackage) return std::nullopt;
    std::vector<MemorySource> volumeSources;
    for (const Bytes& v : volumes) volumeSources.emplace_back(v);
    auto sourceOf = [&](const ChunkEntry& e) -> const ByteSource& {
      if (volumes.empty()) return source;
      if (e.Volume == 0 || e.Volume > volumeSources.size()) throw FormatError("no such volume");
      return volumeSources[e.Volume - 1];
    };
    FileBytes files;
    for (const ChunkEntry& e : read.Header.Chunks) {
      Bytes& file = files[e.FileIndex];
      DecodeFileChunks({e}, e.FileIndex, read.Trailer.CompressMode, sourceOf, unpack,
                       [&](const Bytes& d) { file.insert(file.end(), d.begin(), d.end()); });
    }
    return files;
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

// What SmallPackage holds, file by file.
FileBytes OriginalFiles() {
  Bytes second = Pattern(33, 7);
  Bytes tail = Pattern(45, 8);
  second.insert(second.end(), tail.begin(), tail.end());
  return {{0, Pattern(60, 6)}, {1, second}, {2, {}}};
}

// Where the zlib streams of a sample lie: the header block in the
// container, and in the zlib mode every block of every chunk (after its
// 4-byte size). `where` 0 is the container, n the volume n.
struct Stream {
  std::size_t where;
  std::size_t offset;
  std::size_t size;
};

std::vector<Stream> ZlibStreams(const Sample& sample) {
  MemorySource source(sample.container);
  ContainerContent read = ReadContainer(source);
  std::vector<Stream> streams{{0, read.Trailer.HeaderBlock.Offset, read.Trailer.HeaderBlock.Size}};
  if (read.Trailer.CompressMode != static_cast<std::uint8_t>(CompressMode::Zlib)) return streams;
  for (const ChunkEntry& e : read.Header.Chunks) {
    std::size_t where = sample.volumes.empty() ? 0 : e.Volume;
    const Bytes& bytes = where == 0 ? sample.container : sample.volumes[where - 1];
    for (std::size_t at = e.Offset; at < std::size_t(e.Offset) + e.Length;) {
      std::uint32_t size;
      std::memcpy(&size, bytes.data() + at, 4);
      streams.push_back({where, at + 4, size});
      at += 4 + size;
    }
  }
  return streams;
}

TEST(PackageCorpus, EveryTruncationIsRefusedOrReadsTheOriginalBytes) {
  const FileBytes original = OriginalFiles();
  for (const Sample& sample : Samples()) {
    ASSERT_EQ(ReadAll(sample.container, sample.volumes), original) << sample.name;
    for (std::size_t keep = 0; keep < sample.container.size(); ++keep) {
      Bytes cut(sample.container.begin(), sample.container.begin() + keep);
      std::optional<FileBytes> read = ReadAll(cut, sample.volumes);
      if (read) EXPECT_EQ(*read, original) << sample.name << ", container cut to " << keep << " bytes";
    }
    for (std::size_t v = 0; v < sample.volumes.size(); ++v) {
      for (std::size_t keep = 0; keep < sample.volumes[v].size(); ++keep) {
        std::vector<Bytes> volumes = sample.volumes;
        volumes[v].resize(keep);
        std::optional<FileBytes> read = ReadAll(sample.container, volumes);
        if (read) EXPECT_EQ(*read, original) << sample.name << ", volume " << v + 1 << " cut to " << keep;
      }
    }
  }
}

// zlib checks what it inflates (Adler-32): a flipped bit is refused unless
// the stream still inflates to the same bytes, which only the unused bits
// that pad its last deflate byte can do (at most 7 per stream).
TEST(PackageCorpus, AFlippedBitInsideAZlibStreamIsRefusedOrChangesNothing) {
  const FileBytes original = OriginalFiles();
  std::size_t streams = 0;
  for (const Sample& sample : Samples()) {
    for (const Stream& stream : ZlibStreams(sample)) {
      ++streams;
      std::size_t accepted = 0;
      for (std::size_t at = stream.offset; at < stream.offset + stream.size; ++at) {
        for (int bit = 0; bit < 8; ++bit) {
          Bytes container = sample.container;
          std::vector<Bytes> volumes = sample.volumes;
          Bytes& bytes = stream.where == 0 ? container : volumes[stream.where - 1];
          bytes[at] ^= static_cast<std::uint8_t>(1u << bit);
          std::optional<FileBytes> read = ReadAll(container, volumes);
          if (!read) continue;
          ++accepted;
          EXPECT_EQ(*read, original) << sample.name << ": bit " << bit << " of byte " << at << " in "
                                     << (stream.where == 0 ? "the container" : "volume " + std::to_string(stream.where));
        }
      }
      EXPECT_LE(accepted, 7u) << sample.name << ": stream at " << stream.offset;
    }
  }
  // Nine header blocks, and the file blocks of the three zlib samples.
  EXPECT_GE(streams, 9u + 3 * 3);
}

// Bit flips anywhere (half of them in the trailer, where every byte
// matters): a package reads or is refused with a FormatError, and no read
// goes past a buffer (under the sanitizers). Bytes without a checksum (the
// stored and LZMA modes, the chunk table) may read back changed.
TEST(PackageCorpus, RandomBitFlipsReadOrAreRefusedCleanly) {
  std::mt19937 random(20240601);
  for (const Sample& sample : Samples()) {
    std::size_t refused = 0;
    for (int i = 0; i < 3000; ++i) {
      Bytes damaged = sample.container;
      std::size_t flips = 1 + random() % 3;
      for (std::size_t f = 0; f < flips; ++f) {
        std::size_t at = (i % 2) ? damaged.size() - 1 - random() % 96 : random() % damaged.size();
        damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      }
      refused += !ReadAll(damaged, sample.volumes).has_value();
    }
    // The trailer's offsets and sizes are checked: flips there are refused.
    EXPECT_GT(refused, 1000u) << sample.name;
  }
}

}  // namespace
}  // namespace anz
