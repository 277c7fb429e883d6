// TZipDLL: the loader of the helper libraries. It loads unpack.dll and
// music.dll by full path and resolves each export by name at every call;
// codec.dll is never loaded here, only its path is passed to unpack.dll.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/HelperApi.h"

namespace anz {

class TZipDLL {
 public:
  TZipDLL() = default;
  virtual ~TZipDLL();  // StopPlay, unload the music library, unload the unpack library
  TZipDLL(const TZipDLL&) = delete;
  TZipDLL& operator=(const TZipDLL&) = delete;

  // Load by full path (a previously loaded library of the same kind is
  // unloaded first); false leaves the handle empty.
  bool LoadUnpackLibrary(const std::string& path);
  bool LoadMusicLibrary(const std::string& path);
  bool UnpackLibraryLoaded() const { return unpackModule_ != nullptr; }
  bool MusicLibraryLoaded() const { return musicModule_ != nullptr; }

  // Decodes one mode-2 block through unMxZipBuff into `out`. The codec
  // library is held loaded from the first block until this loader ends (or
  // another path is given), so that unpack.dll's own load of it for every
  // block only counts a reference instead of mapping it afresh. Throws
  // Error with a clear message when the library is not loaded,
  // lacks unMxZipBuff, returns no buffer, or the block does not decode.
  void UnpackBuffer(const std::uint8_t* in, std::uint32_t length, std::vector<std::uint8_t>& out,
                    const std::string& codecPath);
  // The same, handing the library's buffer to `use` before freeing it (no
  // copy); errors as above.
  void UnpackBuffer(const std::uint8_t* in, std::uint32_t length, const std::string& codecPath,
                    const std::function<void(const std::uint8_t* data, std::size_t size)>& use);

  // unMxZipBuff itself, for a caller that decodes on another thread and
  // must not raise there: nullptr when the library is not loaded or lacks
  // it. Holds the codec library loaded as UnpackBuffer does.
  UnMxZipBuffProc UnpackProc(const std::string& codecPath);

  // Without the music library or its export these do nothing.
  void PlayMusic(const std::string& musicFile);
  void ResumeMusic();
  void StopMusic();

  // How many times the music library reported the end of a piece (each was
  // answered with ResumeMusic).
  unsigned PiecesEnded() const { return piecesEnded_; }

 private:
  static MusicEndedFn OnPieceEnded;
  void* FindExport(void* module, const char* name) const;

  void* unpackModule_ = nullptr;
  void* musicModule_ = nullptr;
  void* codecModule_ = nullptr;  // held for unpack.dll (see UnpackBuffer)
  std::string codecPath_;
  std::string musicPath_;
  std::string unpackPath_;
  unsigned piecesEnded_ = 0;
};

// Reports a block that unMxZipBuff did not decode: its status, or
// helper::kOk when it returned no buffer.
[[noreturn]] void RaiseUnpackFailure(std::uint32_t length, int status);

// Plays the background music when both the music file (the setting
// "背景音乐", already naming the extracted copy) and the music library exist.
void StartBackgroundMusic(TZipDLL& zip, const std::string& musicSetting, const std::string& musicLibraryPath);

}  // namespace anz
