#include "package/ZipDll.h"

#include <windows.h>

#include "base/Errors.h"

#include "base/HelperApi.h"
#include "platform/Files.h"
#include "text/Encoding.h"

namespace anz {
namespace {

HMODULE AsModule(void* module) { return static_cast<HMODULE>(module); }

// A helper library's own imports come from its folder (the run's own) and
// the system folder only. Windows without those flags (XP, Vista without
// their update) refuses them as a bad parameter: the altered search then
// still looks in the library's folder first.
void* LoadByFullPath(const std::string& path) {
  if (path.empty()) return nullptr;
  const std::wstring wide = GbkToWide(path);
  HMODULE module =
      LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
    module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return module;
}

void Unload(void*& module) {
  if (module) FreeLibrary(AsModule(module));
  module = nullptr;
}

std::string DescribeUnpackStatus(int status) {
  switch (status) {
    case helper::kBadHeader: return "the block header is damaged";
    case helper::kDamagedStream: return "the compressed data is damaged";
    case helper::kWrongOutputSize: return "the block's size does not match its data";
    case helper::kOutOfMemory: return "out of memory";
    case helper::kBadArgument:
    case helper::kUnpackBadArgument: return "invalid arguments";
    case helper::kCodecNotLoadable: return "the codec library cannot be loaded";
    case helper::kCodecLacksExport: return "the codec library lacks its decoding functions";
    case helper::kBlockTooLarge: return "the block is too large to decode";
    default: return "error " + std::to_string(status);
  }
}

}  // namespace

TZipDLL::~TZipDLL() {
  if (musicModule_) StopMusic();
  Unload(musicModule_);
  Unload(unpackModule_);
  Unload(codecModule_);
}

void* TZipDLL::FindExport(void* module, const char* name) const {
  return module ? reinterpret_cast<void*>(GetProcAddress(AsModule(module), name)) : nullptr;
}

bool TZipDLL::LoadUnpackLibrary(const std::string& path) {
  Unload(unpackModule_);
  unpackPath_ = path;
  unpackModule_ = LoadByFullPath(path);
  return unpackModule_ != nullptr;
}

bool TZipDLL::LoadMusicLibrary(const std::string& path) {
  if (musicModule_) StopMusic();
  Unload(musicModule_);
  musicPath_ = path;
  musicModule_ = LoadByFullPath(path);
  return musicModule_ != nullptr;
}

void TZipDLL::UnpackBuffer(const std::uint8_t* in, std::uint32_t length, std::vector<std::uint8_t>& out,
                           const std::string& codecPath) {
  UnpackBuffer(in, length, codecPath,
               [&](const std::uint8_t* data, std::size_t size) { out.assign(data, data + size); });
}

UnMxZipBuffProc TZipDLL::UnpackProc(const std::string& codecPath) {
  auto unpack = reinterpret_cast<UnMxZipBuffProc>(FindExport(unpackModule_, helper::kUnMxZipBuff));
  if (unpack && (codecPath != codecPath_ || !codecModule_)) {
    Unload(codecModule_);
    codecPath_ = codecPath;
    codecModule_ = LoadByFullPath(codecPath);  // a failure is unpack.dll's to report
  }
  return unpack;
}

void RaiseUnpackFailure(std::uint32_t length, int status) {
  Raise(Error("a compressed block of " + std::to_string(length) + " bytes does not decode: " +
              (status != helper::kOk ? DescribeUnpackStatus(status) : "no buffer was returned")));
}

void TZipDLL::UnpackBuffer(const std::uint8_t* in, std::uint32_t length, const std::string& codecPath,
                           const std::function<void(const std::uint8_t* data, std::size_t size)>& use) {
  if (!unpackModule_)
    Raise(Error("the unpack library is not loaded (\"" + unpackPath_ + "\")"));
  auto unpack = UnpackProc(codecPath);
  if (!unpack)
    Raise(Error("the unpack library \"" + unpackPath_ + "\" has no " + helper::kUnMxZipBuff));
  std::uint8_t* buffer = nullptr;
  std::uint32_t produced = 0;
  int status = unpack(in, length, &buffer, &produced, codecPath.c_str());
  // The library's buffer is freed however `use` ends.
  struct Free {
    std::uint8_t* buffer;
    ~Free() {
      if (buffer) HeapFree(GetProcessHeap(), 0, buffer);
    }
  } free{buffer};
  if (status != helper::kOk || !buffer) RaiseUnpackFailure(length, status);
  use(buffer, produced);
}

void TZipDLL::PlayMusic(const std::string& musicFile) {
  if (auto start = reinterpret_cast<StartPlayProc>(FindExport(musicModule_, helper::kStartPlay)))
    start(musicFile.c_str(), &TZipDLL::OnPieceEnded, this);
}

void TZipDLL::ResumeMusic() {
  if (auto resume = reinterpret_cast<ResumeProc>(FindExport(musicModule_, helper::kResume))) resume();
}

void TZipDLL::StopMusic() {
  if (auto stop = reinterpret_cast<StopPlayProc>(FindExport(musicModule_, helper::kStopPlay))) stop();
}

void ANZ_STDCALL TZipDLL::OnPieceEnded(void* self) {
  auto* zip = static_cast<TZipDLL*>(self);
  ++zip->piecesEnded_;
  zip->ResumeMusic();
}

void StartBackgroundMusic(TZipDLL& zip, const std::string& musicSetting, const std::string& musicLibraryPath) {
  if (musicSetting.empty() || !FileExists(musicSetting) || !FileExists(musicLibraryPath)) return;
  if (zip.LoadMusicLibrary(musicLibraryPath)) zip.PlayMusic(musicSetting);
}

}  // namespace anz
