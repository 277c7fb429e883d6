// Peak memory of Setup.exe's decode-ahead for blocks of 1, 64 and 256 MiB:
// mode 1, text of 64 eight-byte pieces in random order (about 10:1, so that
// the decoded bytes, not the input, are what could pile up), four workers, three chunks of one
// block each, the decoded bytes written nowhere. What the look-ahead leaves
// to the writer is decoded as the writer does (its block read whole, its
// output streamed). Each figure comes from a process of its own (the peak
// counter only grows): without arguments the program starts itself once per
// size and prints a table; with "SIZE_MIB" it measures one case.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/ByteSource.h"
#include "package/DecodeAhead.h"
#include "base/Inflate.h"
#include "package/format/ChunkBlocks.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One zlib stream of `size` bytes of text, deflated piece by piece so that
// the decoded block never exists here.
Bytes CompressibleBlock(std::size_t size) {
  static const char kWords[] = "anzhuangsetupexedecodeahdmemorybenchblockslotworkerthreadwindowchunkvolumepackagetrailerheadercompressinflatezlibstreamdatafilewritereadcopytestmodeloadsizepeaklimitbound";
  std::string piece(1u << 20, ' ');
  std::uint32_t seed = 12345;
  for (std::size_t at = 0; at + 8 <= piece.size(); at += 8) {
    seed = seed * 1103515245u + 12345u;
    piece.replace(at, 8, kWords + (seed >> 16) % 64 * 2, 8);
  }
  z_stream zs{};
  deflateInit(&zs, 6);
  Bytes out(1 << 16);
  std::size_t done = 0;
  for (int rc = Z_OK; rc != Z_STREAM_END;) {
    if (zs.avail_in == 0 && done < size) {
      const std::size_t n = std::min(piece.size(), size - done);
      zs.next_in = reinterpret_cast<Bytef*>(piece.data());
      zs.avail_in = static_cast<uInt>(n);
      done += n;
    }
    if (out.size() - zs.total_out < (1u << 15)) out.resize(out.size() * 2);
    zs.next_out = out.data() + zs.total_out;
    zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
    rc = deflate(&zs, done >= size ? Z_FINISH : Z_NO_FLUSH);
  }
  const std::size_t produced = zs.total_out;
  deflateEnd(&zs);
  out.resize(produced);
  return out;
}

double PeakMiB() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return double(counters.PeakWorkingSetSize) / (1 << 20);
}

// Three chunks of one block each, written to `path`: the measuring process
// reads them from there and never holds what building them took.
bool WriteContainer(std::size_t sizeMiB, const std::wstring& path) {
  const Bytes block = CompressibleBlock(sizeMiB << 20);
  Bytes framed;
  anz::AppendFramedBlock(framed, block);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = true;
  for (int chunk = 0; chunk < 3 && written; ++chunk) {
    DWORD n = 0;
    written = WriteFile(file, framed.data(), static_cast<DWORD>(framed.size()), &n, nullptr) && n == framed.size();
  }
  CloseHandle(file);
  return written;
}

int MeasureOne(std::size_t sizeMiB, const char* path) {
  anz::FileSource source{std::string(path)};
  const std::uint32_t chunkLength = static_cast<std::uint32_t>(source.Size() / 3);
  std::vector<anz::ChunkSpan> plan;
  for (std::uint32_t chunk = 0; chunk < 3; ++chunk) plan.push_back({chunk * chunkLength, chunkLength});
  const double before = PeakMiB();
  std::uint64_t decoded = 0;
  auto sink = [&](const std::uint8_t*, std::size_t n) { decoded += n; };
  {
    anz::DecodeAhead ahead(source, 1, nullptr, "", plan, 4);
    Sleep(500);  // the workers decode ahead meanwhile
    std::vector<std::uint8_t> buffer;
    for (const anz::ChunkSpan& chunk : plan) {
      std::uint64_t from = 0;
      if (ahead.Take(chunk, sink, from)) continue;
      anz::ForEachBlockFrom(source, chunk.Offset, chunk.Length, from, buffer, [&](std::vector<std::uint8_t>& block) {
        anz::InflateToSink(block.data(), block.size(), anz::kMaxDecodedBlock, sink);
      });
    }
  }
  const std::uint64_t size = std::uint64_t(sizeMiB) << 20;
  if (decoded != 3 * size) {
    std::fprintf(stderr, "decoded %llu bytes, not %llu\n", (unsigned long long)decoded,
                 (unsigned long long)(3 * size));
    return 1;
  }
  std::printf("%6zu MiB blocks  compressed %7.2f MiB  peak %8.1f MiB (%.1f before decoding)\n", sizeMiB,
              double(chunkLength - 4) / (1 << 20), PeakMiB(), before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return MeasureOne(std::strtoul(argv[1], nullptr, 10), argv[2]);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  int failures = 0;
  {
    for (std::size_t size : {1, 64, 256}) {
      const std::wstring container = std::wstring(self) + L"." + std::to_wstring(size) + L".dat";
      if (!WriteContainer(size, container)) {
        std::fprintf(stderr, "cannot write the container (%lu)\n", GetLastError());
        return 1;
      }
      std::wstring line = L"\"" + std::wstring(self) + L"\" " + std::to_wstring(size) + L" \"" + container + L"\"";
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process{};
      if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "cannot start the measuring process (%lu)\n", GetLastError());
        return 1;
      }
      WaitForSingleObject(process.hProcess, INFINITE);
      DWORD code = 1;
      GetExitCodeProcess(process.hProcess, &code);
      failures += code != 0;
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
      DeleteFileW(container.c_str());
    }
  }
  return failures ? 1 : 0;
}
