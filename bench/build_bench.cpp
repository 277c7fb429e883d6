// Build throughput of setup-build per compression mode, on one thread and on
// every processor, and the size of the package in modes 1 and 2 beside
// gzip -9 and xz -9 of the same files. Generates about 32 MB of mixed data:
// text, structured binary, and already-compressed (random) bytes.
//   build_bench            the 32 MB table
//   build_bench --large N [MODE]
//                          builds N MiB (default 1024) of mixed files in
//                          MODE (default 1) and prints the peak resident memory
// Prints figures; checks nothing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <random>
#include <string>

#include <sys/resource.h>

#include "build/SetupBuilder.h"
#include "common/HostPaths.h"
#include "common/Parallel.h"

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

// CPU seconds this process has used (all its threads).
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// A large product written piece by piece (never held whole): files of 64 MiB
// in turn text, structured and random; then one build in `mode` on every
// processor. The peak memory of the builder is that of this process.
int Large(std::uint64_t mib, int mode) {
  fs::path root = fs::temp_directory_path() / "anz-build-bench-large";
  fs::remove_all(root);
  fs::create_directories(root / "product");
  fs::create_directories(root / "runtime");
  for (const char* name : {"Setup.exe", "unpack.dll", "codec.dll", "music.dll"})
    WriteWholeFile(root / "runtime" / name, "MZ", 2);
  std::mt19937 random(2);
  std::string manifest = "[build]\ncompression = " + std::to_string(mode) + "\n";
  int files = 0;
  for (std::uint64_t left = mib; left > 0; ++files) {
    std::uint64_t size = std::min<std::uint64_t>(left, 64);
    left -= size;
    std::string name = "part" + std::to_string(files) + ".bin";
    FILE* out = std::fopen((root / "product" / name).c_str(), "wb");
    for (std::uint64_t m = 0; m < size; ++m) {
      std::string piece = files % 3 == 0 ? TextData(1 << 20, random)
                          : files % 3 == 1 ? BinaryData(1 << 20, random) : RandomData(1 << 20, random);
      std::fwrite(piece.data(), 1, piece.size(), out);
    }
    std::fclose(out);
    manifest += "[[files]]\nsource = \"" + name + "\"\ndest = 'x'\n";
  }
  WriteWholeFile(root / "product/setup.toml", manifest.data(), manifest.size());
  std::printf("input: %llu MiB in %d files; %u processors\n", static_cast<unsigned long long>(mib), files,
              ProcessorCount());
  double before = PeakMiB();
  RuntimeImages images = LoadRuntimeImages(root / "runtime/Setup.exe", root / "runtime", {});
  BuildPlan plan = ReadManifest(root / "product/setup.toml");
  double start = Now();
  WriteSetup(plan, images, root / "setup.exe");
  double seconds = Now() - start;
  std::printf("mode %d, block %zu KiB: %.1f s, %.1f MiB/s, output %llu bytes\n", mode, plan.BlockSize / 1024, seconds,
              mib / seconds, static_cast<unsigned long long>(fs::file_size(root / "setup.exe")));
  std::printf("peak resident memory: %.1f MiB before the build, %.1f MiB after it\n", before, PeakMiB());
  fs::remove_all(root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--large")
    return Large(argc >= 3 ? std::strtoull(argv[2], nullptr, 10) : 1024, argc >= 4 ? std::atoi(argv[3]) : 1);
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
  std::printf("%u processors\n", ProcessorCount());
  // cpu/wall: the processors the build on all threads kept busy (other
  // programs on the machine take their share).
  std::printf("%-8s %12s %12s %8s %8s %12s %8s\n", "mode", "MB/s 1 thr", "MB/s all", "speed-up", "cpu/wall",
              "bytes", "ratio");

  RuntimeImages images = LoadRuntimeImages(root / "runtime/Setup.exe", root / "runtime", {});
  for (int mode = 0; mode <= 2; ++mode) {
    std::string manifest = "[build]\ncompression = " + std::to_string(mode) + "\n";
    for (const Input& input : inputs)
      manifest += std::string("[[files]]\nsource = \"") + input.name + "\"\ndest = 'x'\n";
    WriteWholeFile(root / "product/setup.toml", manifest.data(), manifest.size());
    double seconds[2] = {}, cpu = 0;
    for (unsigned threads : {1u, 0u}) {
      BuildPlan plan = ReadManifest(root / "product/setup.toml");
      plan.Threads = threads;
      double start = Now(), cpuStart = CpuSeconds();
      WriteSetup(plan, images, root / "setup.exe");
      seconds[threads == 0] = Now() - start;
      cpu = CpuSeconds() - cpuStart;
    }
    std::uint64_t size = fs::file_size(root / "setup.exe");
    std::printf("%-8d %12.2f %12.2f %8.2f %8.2f %12llu %8.3f\n", mode, total / 1048576.0 / seconds[0],
                total / 1048576.0 / seconds[1], seconds[0] / seconds[1], cpu / seconds[1],
                static_cast<unsigned long long>(size), double(size) / double(total));
  }
  std::string files = "'" + (root / "product").string() + "'/*.txt '" + (root / "product").string() + "'/*.bin";
  std::uint64_t gzip = CommandBytes("cat " + files + " | gzip -9 | wc -c");
  std::uint64_t xz = CommandBytes("cat " + files + " | xz -9 -T1 | wc -c");
  std::printf("%-8s %12s %12s %8s %8s %12llu %8.3f\n", "gzip -9", "", "", "", "", static_cast<unsigned long long>(gzip),
              double(gzip) / double(total));
  std::printf("%-8s %12s %12s %8s %8s %12llu %8.3f\n", "xz -9", "", "", "", "", static_cast<unsigned long long>(xz),
              double(xz) / double(total));
  fs::remove_all(root);
  return 0;
}
