// The builder encodes blocks on several threads and streams them to the
// output: the bytes must not depend on the number of threads, and must be
// those of the in-memory writer; a source file that changes size while the
// setup is built stops the build and leaves no setup behind.
#include <gtest/gtest.h>

#include <map>

#include "ToolsFixture.h"
#include "package/format/ContainerWriter.h"

namespace anz::tools::test {
namespace {

// Every file below `folder` (or the file itself) by its relative path.
std::map<std::string, std::string> Contents(const fs::path& output) {
  std::map<std::string, std::string> files;
  if (fs::is_regular_file(output)) {
    files[""] = ReadBytes(output);
    return files;
  }
  for (const auto& entry : fs::recursive_directory_iterator(output))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), output).generic_string()] = ReadBytes(entry.path());
  return files;
}

struct StreamCase {
  int Compression;
  std::uint64_t VolumeSize;  // 0: self-contained
};

class BuilderThreads : public ::testing::TestWithParam<StreamCase> {
 protected:
  fs::path BuildWith(const BuildPlan& base, unsigned threads, const std::string& name) {
    BuildPlan plan = base;
    plan.Threads = threads;
    plan.VolumeSize = GetParam().VolumeSize;
    fs::path output = fixture.Root() / name;
    WriteSetup(plan, fixture.Images(), output);
    return output;
  }
  ToolsFixture fixture;
};

// The rich product has several 64 KiB blocks per large file, so the windows
// of 4, 6 and 12 blocks in flight end inside files and between them, and
// blocks finish out of order.
TEST_P(BuilderThreads, GiveTheBytesOfOneThreadAndOfTheInMemoryWriter) {
  BuildPlan plan = ReadManifest(fixture.WriteRichProduct(GetParam().Compression));
  const auto reference = Contents(BuildWith(plan, 1, "one"));
  for (unsigned threads : {2u, 5u})
    EXPECT_EQ(Contents(BuildWith(plan, threads, "t" + std::to_string(threads))), reference) << threads << " threads";

  PackageContent content = EncodePackage(plan, fixture.Images());
  std::map<std::string, std::string> inMemory;
  auto text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
  if (GetParam().VolumeSize == 0) {
    inMemory[""] = text(WriteSelfContained(fixture.Images().Stub, content));
  } else {
    MediaPackage media = WriteMedia(content, GetParam().VolumeSize);
    inMemory["_Setup.dat"] = text(media.SetupDat);
    inMemory["Setup.exe"] = text(fixture.Images().Stub);
    for (std::size_t i = 0; i < media.Volumes.size(); ++i) {
      std::string number = std::to_string(i + 1);
      inMemory["Data/_" + std::string(4 - number.size(), '0') + number + ".dat"] = text(media.Volumes[i]);
    }
  }
  EXPECT_EQ(reference, inMemory);
}

INSTANTIATE_TEST_SUITE_P(Modes, BuilderThreads,
                         ::testing::Values(StreamCase{0, 0}, StreamCase{1, 0}, StreamCase{2, 0},
                                           StreamCase{2, 100000}),
                         [](const auto& info) {
                           return "mode" + std::to_string(info.param.Compression) +
                                  (info.param.VolumeSize ? "_media" : "");
                         });

TEST(BuilderStreaming, AFileThatChangesSizeStopsTheBuildAndLeavesNoSetup) {
  struct Case {
    const char* What;
    std::string Bytes;
  } cases[] = {
      {"grown by one byte", std::string(300001, 'x')},
      {"shrunk by one byte", std::string(299999, 'x')},
      {"emptied", ""},
  };
  for (const Case& c : cases) {
    ToolsFixture fixture;
    BuildPlan plan = ReadManifest(fixture.WriteRichProduct(1));
    plan.Threads = 2;
    fixture.WriteFile("product/bin/data/noise.bin", c.Bytes);  // 300000 bytes when the manifest was read
    fs::path output = fixture.Root() / "setup.exe";
    try {
      WriteSetup(plan, fixture.Images(), output);
      ADD_FAILURE() << c.What << ": the build went through";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("noise.bin: the file changed while the setup was built"), std::string::npos)
          << c.What << ": " << e.what();
    }
    EXPECT_FALSE(fs::exists(output)) << c.What;
  }
}

}  // namespace
}  // namespace anz::tools::test
