// Peak memory of the decode-ahead workers for blocks of 1, 64 and 256 MiB
// (mode 1, highly compressible, so that the compressed input stays small
// and the decoded bytes are what could pile up): four workers, three chunks
// of one block each, the decoded bytes written nowhere. Each figure comes
// from a process of its own (the peak counter only grows): without
// arguments the program starts itself once per size and bound and prints a
// table; with "SIZE_MIB BOUND_MIB" it measures one case.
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
#include "package/format/ChunkBlocks.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One zlib stream of `size` bytes of text, deflated piece by piece so that
// the decoded block never exists here.
Bytes CompressibleBlock(std::size_t size) {
  std::string piece;
  while (piece.size() < (1u << 20)) piece += "decode-ahead memory bench: a line that compresses well\n";
  piece.resize(1u << 20);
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
  return double(counters.PeakPagefileUsage) / (1 << 20);
}

int MeasureOne(std::size_t sizeMiB, std::size_t boundMiB) {
  const std::size_t size = sizeMiB << 20;
  const Bytes block = CompressibleBlock(size);
  Bytes container(16, 0);
  std::vector<anz::ChunkSpan> plan;
  for (int chunk = 0; chunk < 3; ++chunk) {
    const auto offset = static_cast<std::uint32_t>(container.size());
    anz::AppendFramedBlock(container, block);
    plan.push_back({offset, static_cast<std::uint32_t>(container.size() - offset)});
  }
  const double before = PeakMiB();
  anz::MemorySource source(container);
  const std::size_t bound = boundMiB ? boundMiB << 20 : anz::kMaxDecodedBlock;
  std::uint64_t decoded = 0;
  {
    anz::DecodeAhead ahead(source, 1, nullptr, "", plan, 4, anz::DecodeAhead::kSmallBlock, bound);
    Sleep(500);  // the workers decode ahead meanwhile
    for (const anz::ChunkSpan& chunk : plan) {
      std::uint64_t from = 0;
      ahead.Take(chunk, [&](const std::uint8_t*, std::size_t n) { decoded += n; }, from);
    }
  }
  if (decoded != 3 * std::uint64_t(size)) {
    std::fprintf(stderr, "decoded %llu bytes, not %llu\n", (unsigned long long)decoded,
                 (unsigned long long)(3 * std::uint64_t(size)));
    return 1;
  }
  std::printf("%6zu MiB blocks  %-16s  compressed %7.2f MiB  peak %8.1f MiB (%.1f before decoding)\n", sizeMiB,
              boundMiB ? ("bound " + std::to_string(boundMiB) + " MiB").c_str() : "no bound (old)",
              double(block.size()) / (1 << 20), PeakMiB(), before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return MeasureOne(std::strtoul(argv[1], nullptr, 10), std::strtoul(argv[2], nullptr, 10));
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::size_t bound = anz::DecodeAhead::kLargeBlock >> 20;
  int failures = 0;
  for (std::size_t bounded : {bound, std::size_t(0)}) {
    for (std::size_t size : {1, 64, 256}) {
      std::wstring line = L"\"" + std::wstring(self) + L"\" " + std::to_wstring(size) + L" " + std::to_wstring(bounded);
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
    }
  }
  return failures ? 1 : 0;
}
