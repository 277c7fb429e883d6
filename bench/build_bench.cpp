// Build throughput of setup-build per compression mode, and the size of the
// package in modes 1 and 2 beside gzip -9 and xz -9 of the same files.
// Generates about 32 MB of mixed data: text, structured binary, and
// already-compressed (random) bytes. Prints figures; checks nothing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <random>
#include <string>

#include "build/SetupBuilder.h"
#include "common/HostPaths.h"

using namespace anz::tools;

namespace {

std::string TextData(std::size_t size, std::mt19937& random) {
  static const char* words[] = {"install", "package", "setup", "folder", "registry", "shortcut",
                                "component", "the", "a", "of", "file", "version", "安装", "文件夹"};
  std::string out;
  while (out.size() < size) {
    out += words[random() % 14];
    out += random() % 12 == 0 ? "\n" : " ";
  }
  out.resize(size);
  return out;
}

std::string BinaryData(std::size_t size, std::mt19937& random) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; i += 16) {  // records: counter, small values, padding
    std::uint32_t record[4] = {static_cast<std::uint32_t>(i / 16), static_cast<std::uint32_t>(random() % 256),
                              static_cast<std::uint32_t>(random() % 4), 0};
    std::memcpy(&out[i], record, std::min<std::size_t>(16, size - i));
  }
  return out;
}

std::string RandomData(std::size_t size, std::mt19937& random) {
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// <chrono> does not compile with the GBK execution character set.
double Now() {
  timespec now{};
  timespec_get(&now, TIME_UTC);
  return double(now.tv_sec) + now.tv_nsec / 1e9;
}

std::uint64_t CommandBytes(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return 0;
  unsigned long long bytes = 0;
  if (std::fscanf(pipe, "%llu", &bytes) != 1) bytes = 0;
  pclose(pipe);
  return bytes;
}

}  // namespace

int main() {
  fs::path root = fs::temp_directory_path() / "anz-build-bench";
  fs::remove_all(root);
  fs::create_directories(root / "product");
  fs::create_directories(root / "runtime");
  for (const char* name : {"Setup.exe", "unpack.dll", "codec.dll", "music.dll"})
    WriteWholeFile(root / "runtime" / name, "MZ", 2);

  std::mt19937 random(1);
  struct Input { const char* name; std::string bytes; } inputs[] = {
      {"text.txt", TextData(14 << 20, random)},
      {"records.bin", BinaryData(10 << 20, random)},
      {"random.bin", RandomData(8 << 20, random)},
  };
  std::uint64_t total = 0;
  for (const Input& input : inputs) {
    WriteWholeFile(root / "product" / input.name, input.bytes.data(), input.bytes.size());
    total += input.bytes.size();
  }
  std::printf("input: %.1f MB (text 14 MB, structured binary 10 MB, random 8 MB)\n\n", total / 1048576.0);
  std::printf("%-8s %10s %12s %8s\n", "mode", "MB/s", "bytes", "ratio");

  RuntimeImages images = LoadRuntimeImages(root / "runtime/Setup.exe", root / "runtime", {});
  for (int mode = 0; mode <= 2; ++mode) {
    std::string manifest = "[build]\ncompression = " + std::to_string(mode) + "\n";
    for (const Input& input : inputs)
      manifest += std::string("[[files]]\nsource = \"") + input.name + "\"\ndest = 'x'\n";
    WriteWholeFile(root / "product/setup.toml", manifest.data(), manifest.size());
    double start = Now();
    BuildPlan plan = ReadManifest(root / "product/setup.toml");
    WriteSetup(plan, images, root / "setup.exe");
    double seconds = Now() - start;
    std::uint64_t size = fs::file_size(root / "setup.exe");
    std::printf("%-8d %10.1f %12llu %8.3f\n", mode, total / 1048576.0 / seconds,
                static_cast<unsigned long long>(size), double(size) / double(total));
  }
  std::string files = "'" + (root / "product").string() + "'/*.txt '" + (root / "product").string() + "'/*.bin";
  std::uint64_t gzip = CommandBytes("cat " + files + " | gzip -9 | wc -c");
  std::uint64_t xz = CommandBytes("cat " + files + " | xz -9 -T1 | wc -c");
  std::printf("%-8s %10s %12llu %8.3f\n", "gzip -9", "", static_cast<unsigned long long>(gzip), double(gzip) / double(total));
  std::printf("%-8s %10s %12llu %8.3f\n", "xz -9", "", static_cast<unsigned long long>(xz), double(xz) / double(total));
  fs::remove_all(root);
  return 0;
}
