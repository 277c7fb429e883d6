// unpack.dll: unMxZipBuff decodes one mode-2 block through codec.dll, which
// it loads by the full path it is given, into a buffer from the process heap.
// It ships in every package: plain Win32, no C or C++ runtime, no exceptions.
#include <windows.h>

#include "base/HelperApi.h"
#include "package/format/LzmaBlockCore.h"

using namespace anz;

namespace {

// Loads codec.dll by its full path (GBK text); null when the path is empty,
// not GBK or names no loadable library.
HMODULE LoadCodec(const char* path) {
  if (!*path) return nullptr;
  const UINT kGbk = 936;
  int n = MultiByteToWideChar(kGbk, 0, path, -1, nullptr, 0);
  if (n <= 0) return nullptr;
  auto* wide = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, n * sizeof(wchar_t)));
  if (!wide) return nullptr;
  HMODULE module = nullptr;
  // Its imports from its own folder and the system folder only; the
  // altered search where Windows lacks those flags.
  if (MultiByteToWideChar(kGbk, 0, path, -1, wide, n) == n) {
    module = LoadLibraryExW(wide, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
      module = LoadLibraryExW(wide, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  HeapFree(GetProcessHeap(), 0, wide);
  return module;
}

template <typename Proc>
Proc Find(HMODULE module, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

int Decode(HMODULE codec, const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t** output,
           std::uint32_t* outputLength) {
  auto decodedSize = Find<CodecDecodedSizeProc>(codec, helper::kCodecDecodedSize);
  auto decodeBlock = Find<CodecDecodeBlockProc>(codec, helper::kCodecDecodeBlock);
  if (!decodedSize || !decodeBlock) return helper::kCodecLacksExport;

  std::uint64_t size = 0;
  if (int status = decodedSize(input, inputLength, &size)) return status;
  if (size > kMaxLzmaBlockOutput) return helper::kBlockTooLarge;
  // At least one byte, so that a non-null buffer always means success.
  auto* buffer = static_cast<std::uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size ? SIZE_T(size) : 1));
  if (!buffer) return helper::kBlockTooLarge;
  if (int status = decodeBlock(input, inputLength, buffer, size)) {
    HeapFree(GetProcessHeap(), 0, buffer);
    return status;
  }
  *output = buffer;
  *outputLength = static_cast<std::uint32_t>(size);
  return helper::kOk;
}

}  // namespace

extern "C" {

int ANZ_STDCALL unMxZipBuff(const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t** output,
                            std::uint32_t* outputLength, const char* codecPath) {
  if (!output || !outputLength) return helper::kUnpackBadArgument;
  *output = nullptr;
  *outputLength = 0;
  if (!input || !codecPath) return helper::kUnpackBadArgument;
  // codec.dll is held for this call only: it is unloaded again so that its
  // temporary file can be deleted when the program ends.
  HMODULE codec = LoadCodec(codecPath);
  if (!codec) return helper::kCodecNotLoadable;
  int status = Decode(codec, input, inputLength, output, outputLength);
  FreeLibrary(codec);
  return status;
}

// The entry point (no C runtime start-up code runs before it).
BOOL WINAPI DllEntry(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}

}  // extern "C"
