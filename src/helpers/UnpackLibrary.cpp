// unpack.dll: unMxZipBuff decodes one mode-2 block through codec.dll, which
// it loads by the full path it is given, into a buffer from the process heap.
#include <windows.h>

#include <string>

#include "base/HelperApi.h"
#include "package/format/LzmaBlock.h"
#include "text/Encoding.h"

using namespace anz;

namespace {

// Holds codec.dll for one call: it is unloaded again so that its temporary
// file can be deleted when the program ends.
class CodecModule {
 public:
  explicit CodecModule(const char* path) {
    std::wstring widePath = GbkToWide(path);
    if (!widePath.empty()) module_ = LoadLibraryExW(widePath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  ~CodecModule() {
    if (module_) FreeLibrary(module_);
  }
  CodecModule(const CodecModule&) = delete;
  CodecModule& operator=(const CodecModule&) = delete;

  bool Loaded() const { return module_ != nullptr; }
  template <typename Proc>
  Proc Find(const char* name) const {
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_ = nullptr;
};

int Unpack(const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t** output,
           std::uint32_t* outputLength, const char* codecPath) {
  if (!input || !codecPath) return helper::kUnpackBadArgument;
  CodecModule codec(codecPath);
  if (!codec.Loaded()) return helper::kCodecNotLoadable;
  auto decodedSize = codec.Find<CodecDecodedSizeProc>(helper::kCodecDecodedSize);
  auto decodeBlock = codec.Find<CodecDecodeBlockProc>(helper::kCodecDecodeBlock);
  if (!decodedSize || !decodeBlock) return helper::kCodecLacksExport;

  std::uint64_t size = 0;
  if (int status = decodedSize(input, inputLength, &size)) return status;
  if (size > kMaxLzmaBlockOutput) return helper::kBlockTooLarge;
  // At least one byte, so that a non-null buffer always means success.
  auto* buffer = static_cast<std::uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size ? size : 1));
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

extern "C" int ANZ_STDCALL unMxZipBuff(const std::uint8_t* input, std::uint32_t inputLength,
                                       std::uint8_t** output, std::uint32_t* outputLength,
                                       const char* codecPath) {
  if (!output || !outputLength) return helper::kUnpackBadArgument;
  *output = nullptr;
  *outputLength = 0;
  try {
    return Unpack(input, inputLength, output, outputLength, codecPath);
  } catch (...) {  // nothing may escape into the caller
    return helper::kOutOfMemory;
  }
}
