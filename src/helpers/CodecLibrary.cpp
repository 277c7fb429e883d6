// codec.dll: decodes mode-2 blocks into buffers the caller owns. It ships in
// every package, so it holds the decoder only (the builder links the encoder
// itself) and is plain Win32: no C or C++ runtime, no exceptions.
#include <windows.h>

#include "base/HelperApi.h"
#include "package/format/LzmaBlockCore.h"

using namespace anz;

namespace {

void* AllocateMemory(void*, size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }
void FreeMemory(void*, void* address) {
  if (address) HeapFree(GetProcessHeap(), 0, address);
}
ISzAlloc gAllocator = {AllocateMemory, FreeMemory};

int StatusOf(LzmaBlockResult result) {
  switch (result) {
    case LzmaBlockResult::Ok: return helper::kOk;
    case LzmaBlockResult::ShortHeader:
    case LzmaBlockResult::BadVersion:
    case LzmaBlockResult::BadProperties: return helper::kBadHeader;
    case LzmaBlockResult::NoMemory: return helper::kOutOfMemory;
    default: return helper::kDamagedStream;
  }
}

}  // namespace

extern "C" {

int ANZ_STDCALL CodecDecodedSize(const std::uint8_t* block, std::uint32_t blockLength,
                                 std::uint64_t* decodedSize) {
  if (!block || !decodedSize) return helper::kBadArgument;
  LzmaBlockHeader header;
  LzmaBlockResult result = ParseLzmaBlockHeader(block, blockLength, header);
  if (result == LzmaBlockResult::Ok) *decodedSize = header.DecodedSize;
  return StatusOf(result);
}

int ANZ_STDCALL CodecDecodeBlock(const std::uint8_t* block, std::uint32_t blockLength,
                                 std::uint8_t* output, std::uint64_t outputLength) {
  std::uint64_t declared = 0;
  if (int status = CodecDecodedSize(block, blockLength, &declared)) return status;
  if (declared != outputLength) return helper::kWrongOutputSize;
  if (!output && outputLength) return helper::kBadArgument;
  return StatusOf(DecodeLzmaBlockInto(block, blockLength, output, outputLength, &gAllocator));
}

// The entry point (no C runtime start-up code runs before it).
BOOL WINAPI DllEntry(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}

}  // extern "C"
