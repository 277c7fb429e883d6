// Decoding speed and memory of the block loop, per compression mode and
// block size. Prints figures; it is not a test.
//
//   codec_bench [content MiB (8)] [repeats (2)] [LZMA level (3)] [zlib level (6)]
//
// The content is encoded once per mode and block size; the package file
// holds its blocks `repeats` times over, so the loop streams a file larger
// than any block without the cost of encoding it all. The encoder levels
// only change how long the preparation takes (the builder's LZMA level 7
// encodes at about 1 MB/s here); decoding costs about the same per byte.
//
// Speed: MB/s of output through a loop like the package reader's (read a
// 4-byte block size and the block from a file, decode, write to a sink),
// beside the bare codec on the same blocks already in memory (zlib's
// uncompress, the LZMA SDK's LzmaDecode, memcpy for stored blocks).
// Memory: the peak resident size the loop adds, measured in a fresh process
// per case, against the goal of two blocks plus 8 MiB.
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LzmaDec.h"
#include "package/format/BlockCodec.h"
#include "package/format/LzmaBlock.h"

using namespace anz;
using Bytes = std::vector<std::uint8_t>;

namespace {

// <chrono> cannot be compiled with the GBK execution character set.
double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

constexpr std::size_t kMiB = std::size_t(1) << 20;
const std::size_t kBlockSizes[] = {64 * 1024, 256 * 1024, kMiB, 4 * kMiB, 8 * kMiB};
const CompressMode kModes[] = {CompressMode::Stored, CompressMode::Zlib, CompressMode::Unpack};
const char* const kModeNames[] = {"0 stored", "1 zlib", "2 lzma"};

// Installer-like content: text, repeated structured records and some
// incompressible stretches (already compressed files).
Bytes MakeContent(std::size_t size) {
  std::mt19937 rng(12345);
  static const char* const kWords[] = {"Setup ", "folder ", "安装 ", "程序 ", "registry ", "value\r\n",
                                       "the ", "file ", "0x0040 ", "DLL "};
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    switch (rng() % 4) {
      case 0:
      case 1:
        for (int i = 0; i < 400; ++i) {
          const char* w = kWords[rng() % 10];
          out.insert(out.end(), w, w + std::strlen(w));
        }
        break;
      case 2:
        for (int i = 0; i < 256; ++i) {
          std::uint32_t record[4] = {std::uint32_t(i), std::uint32_t(rng() % 16), 0x00401000u + i * 16, 0};
          auto* p = reinterpret_cast<std::uint8_t*>(record);
          out.insert(out.end(), p, p + sizeof record);
        }
        break;
      default:
        for (int i = 0; i < 2048; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
    }
  }
  out.resize(size);
  return out;
}

std::string PackagePath(CompressMode mode, std::size_t blockSize) {
  return "/tmp/anz-codec-bench-" + std::to_string(getpid()) + "-" + std::to_string(int(mode)) + "-" +
         std::to_string(blockSize) + ".bin";
}

void WritePackage(const std::string& path, const std::vector<Bytes>& blocks, int repeats) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) { std::perror(path.c_str()); std::exit(1); }
  for (int r = 0; r < repeats; ++r)
  for (const Bytes& b : blocks) {
    std::uint32_t size = static_cast<std::uint32_t>(b.size());
    std::fwrite(&size, 4, 1, f);
    std::fwrite(b.data(), 1, b.size(), f);
  }
  std::fclose(f);
}

// The reader's loop: a fresh input buffer and a fresh decoded buffer per
// block, each released before the next. Returns the bytes written.
std::size_t BlockLoop(const std::string& path, CompressMode mode, FILE* sink) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) { std::perror(path.c_str()); std::exit(1); }
  std::size_t written = 0;
  std::uint32_t size;
  while (std::fread(&size, 4, 1, f) == 1) {
    Bytes block(size);
    std::size_t n = std::fread(block.data(), 1, size, f);
    Bytes decoded = DecodeBlock(mode, block.data(), n);
    std::fwrite(decoded.data(), 1, decoded.size(), sink);
    written += decoded.size();
  }
  std::fclose(f);
  return written;
}

// The bare codec over the blocks in memory into one reused output buffer.
std::size_t RawDecode(const std::vector<Bytes>& blocks, int repeats, CompressMode mode, std::size_t blockSize,
                      Bytes& out) {
  std::size_t written = 0;
  for (int r = 0; r < repeats; ++r)
  for (const Bytes& b : blocks) {
    SizeT produced = blockSize;
    if (mode == CompressMode::Stored) {
      std::memcpy(out.data(), b.data(), b.size());
      produced = b.size();
    } else if (mode == CompressMode::Zlib) {
      uLongf length = blockSize;
      if (uncompress(out.data(), &length, b.data(), b.size()) != Z_OK) std::abort();
      produced = length;
    } else {
      std::uint64_t declared;
      std::memcpy(&declared, b.data() + 6, 8);
      produced = declared;
      SizeT inLength = b.size() - LzmaBlockHeader::kSize;
      ELzmaStatus status;
      ISzAlloc alloc = {[](void*, size_t n) { return std::malloc(n); }, [](void*, void* p) { std::free(p); }};
      if (LzmaDecode(out.data(), &produced, b.data() + LzmaBlockHeader::kSize, &inLength, b.data() + 1, 5,
                     LZMA_FINISH_END, &status, &alloc) != SZ_OK)
        std::abort();
    }
    written += produced;
  }
  return written;
}

// Seconds per run, repeated until the runs last long enough to time.
template <typename Run>
double TimeOf(Run run, std::size_t& bytes) {
  double start = Now();
  int runs = 0;
  do {
    bytes = run();
    ++runs;
  } while (Now() - start < 0.1);
  return (Now() - start) / runs;
}

// The loop and the raw codec are timed alternately and the best of each
// kept, so that load from other processes on the machine affects both alike.
template <typename Loop, typename Raw>
std::pair<double, double> BestMBps(Loop loop, Raw raw) {
  double bestLoop = 1e30, bestRaw = 1e30;
  std::size_t bytes = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    bestLoop = std::min(bestLoop, TimeOf(loop, bytes));
    bestRaw = std::min(bestRaw, TimeOf(raw, bytes));
  }
  return {bytes / bestLoop / 1e6, bytes / bestRaw / 1e6};
}

long MaxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Child process: runs the loop once and prints the peak resident growth.
int MeasureMemory(const char* path, int mode) {
  FILE* sink = std::fopen("/dev/null", "wb");
  long before = MaxRssKiB();
  BlockLoop(path, static_cast<CompressMode>(mode), sink);
  std::printf("%ld\n", MaxRssKiB() - before);
  return 0;
}

double PeakGrowthMiB(const std::string& self, const std::string& path, CompressMode mode) {
  std::string command = "'" + self + "' --memory '" + path + "' " + std::to_string(int(mode));
  FILE* child = popen(command.c_str(), "r");
  long kib = -1;
  if (!child || std::fscanf(child, "%ld", &kib) != 1) kib = -1;
  if (child) pclose(child);
  return kib / 1024.0;
}

std::string SelfPath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, n) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--memory") return MeasureMemory(argv[2], std::atoi(argv[3]));
  // glibc would hand every large freed buffer back to the kernel, and here
  // each fresh page costs a fault that dwarfs the decoding; keep freed
  // memory for reuse, as the Windows process heap does for the reader.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);

  const std::size_t contentSize = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8) * kMiB;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 2;
  CodecOptions options;
  options.lzmaLevel = argc > 3 ? std::atoi(argv[3]) : 3;
  options.zlibLevel = argc > 4 ? std::atoi(argv[4]) : 6;

  const std::string self = SelfPath();
  Bytes content = MakeContent(contentSize);
  FILE* sink = std::fopen("/dev/null", "wb");
  std::printf("file: %zu MiB of installer-like content, %d times over (%zu MiB decoded per pass); "
              "zlib level %d, LZMA level %d, dictionary %u MiB\n\n",
              contentSize / kMiB, repeats, contentSize * repeats / kMiB, options.zlibLevel, options.lzmaLevel,
              options.lzmaDictionary >> 20);
  std::printf("%-9s %9s %7s %10s %9s %9s %9s %9s %7s\n", "mode", "block", "ratio", "loop MB/s", "raw MB/s",
              "overhead", "peak MiB", "goal MiB", "result");

  bool allMet = true;
  for (std::size_t m = 0; m < 3; ++m) {
    CompressMode mode = kModes[m];
    for (std::size_t blockSize : kBlockSizes) {
      auto blocks = EncodeFileBlocks(mode, content.data(), content.size(), blockSize, options);
      std::size_t packed = 0;
      for (const Bytes& b : blocks) packed += 4 + b.size();
      std::string path = PackagePath(mode, blockSize);
      WritePackage(path, blocks, repeats);

      Bytes out(blockSize);
      auto [loop, raw] = BestMBps([&] { return BlockLoop(path, mode, sink); },
                                  [&] { return RawDecode(blocks, repeats, mode, blockSize, out); });
      double overhead = (raw / loop - 1) * 100;  // extra time per byte
      double peak = PeakGrowthMiB(self, path, mode);
      double goal = 2.0 * blockSize / kMiB + 8;
      // Stored blocks have no codec to compare with: only memory counts.
      bool met = (mode == CompressMode::Stored || overhead <= 10) && peak >= 0 && peak <= goal;
      allMet = allMet && met;
      std::printf("%-9s %7zuKi %6.1f%% %10.0f %9.0f %8.1f%% %9.1f %9.1f %7s\n", kModeNames[m], blockSize / 1024,
                  100.0 * packed / content.size(), loop, raw, overhead, peak, goal, met ? "met" : "MISSED");
      std::fflush(stdout);
      std::remove(path.c_str());
    }
  }
  std::printf("\ngoals: loop at most 10%% slower than the raw codec (modes 1 and 2); peak at most two blocks "
              "+ 8 MiB: %s\n", allMet ? "all met" : "some missed");
  std::fclose(sink);
  return 0;
}
