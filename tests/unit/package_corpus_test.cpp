// Damaged packages: every truncation and thousands of bit flips of small
// packages in each form either read or fail with FormatError/InflateError.
// Run under the sanitizers (native-asan) this also shows that no read goes
// past a buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "package/format/BlockCodec.h"
#include "package/format/ContainerReader.h"
#include "package/format/ContainerWriter.h"
#include "text/Inflate.h"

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

// Reads everything a setup run would read. True when it read cleanly.
bool ReadAll(const Bytes& container, const std::vector<Bytes>& volumes) {
  try {
    MemorySource source(container);
    ContainerContent read = ReadContainer(source);
    std::vector<MemorySource> volumeSources;
    for (const Bytes& v : volumes) volumeSources.emplace_back(v);
    auto sourceOf = [&](const ChunkEntry& e) -> const ByteSource& {
      if (volumes.empty()) return source;
      if (e.Volume == 0 || e.Volume > volumeSources.size()) throw FormatError("no such volume");
      return volumeSources[e.Volume - 1];
    };
    std::size_t total = 0;
    for (const ChunkEntry& e : read.Header.Chunks)
      DecodeFileChunks({e}, e.FileIndex, read.Trailer.CompressMode, sourceOf, unpack,
                       [&](const Bytes& d) { total += d.size(); });
    return true;
  } catch (const FormatError&) {
    return false;
  } catch (const InflateError&) {
    return false;
  }
}

TEST(PackageCorpus, DamagedPackagesReadOrFailCleanly) {
  std::mt19937 random(20240601);
  std::size_t cases = 0, failures = 0;
  for (const Sample& sample : Samples()) {
    ASSERT_TRUE(ReadAll(sample.container, sample.volumes)) << sample.name;
    // Every truncation of the container, and of each volume.
    for (std::size_t keep = 0; keep < sample.container.size(); ++keep) {
      Bytes cut(sample.container.begin(), sample.container.begin() + keep);
      failures += !ReadAll(cut, sample.volumes);
      ++cases;
    }
    for (std::size_t v = 0; v < sample.volumes.size(); ++v) {
      for (std::size_t keep = 0; keep < sample.volumes[v].size(); ++keep) {
        std::vector<Bytes> volumes = sample.volumes;
        volumes[v].resize(keep);
        failures += !ReadAll(sample.container, volumes);
        ++cases;
      }
    }
    // Bit flips: half of them in the trailer, where every byte matters.
    for (int i = 0; i < 3000; ++i) {
      Bytes damaged = sample.container;
      std::size_t flips = 1 + random() % 3;
      for (std::size_t f = 0; f < flips; ++f) {
        std::size_t at = (i % 2) ? damaged.size() - 1 - random() % 96 : random() % damaged.size();
        damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      }
      failures += !ReadAll(damaged, sample.volumes);
      ++cases;
    }
  }
  std::printf("package corpus: %zu damaged packages, %zu rejected with a format error\n", cases, failures);
  EXPECT_GT(failures, 0u);
  EXPECT_LT(failures, cases);
}

}  // namespace
}  // namespace anz
