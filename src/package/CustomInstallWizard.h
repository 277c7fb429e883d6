// The package reader: finds the package (media file, "MEDIA" resource or the
// executable itself), reads its trailer and header block, writes the helper
// libraries and the support files out, and keeps the state that streaming
// and installation share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/CompileInfo.h"
#include "package/DecodeAhead.h"
#include "package/ZipDll.h"
#include "base/ByteSource.h"
#include "package/format/ChunkBlocks.h"
#include "package/format/ChunkEntry.h"
#include "package/format/ChunkIndex.h"
#include "package/format/MediaDigests.h"
#include "package/format/PackageTrailer.h"
#include "base/Inflate.h"

namespace anz {

// Process-wide values set by start-up.
struct ProcessPaths {
  std::string ExePath;      // full path of the running executable
  std::string ExeFolder;    // its folder, with a trailing backslash
  std::string MediaFolder;  // folder holding "_Setup.dat" on the media, trailing backslash
};
ProcessPaths& Paths();

class OutputFile;

class TCustomInstallWizard {
 public:
  using Callback = std::function<void()>;
  // Receives CurrentFileName, BytesDone, BytesTotal.
  using ProgressHandler = std::function<void(const std::string&, std::int64_t, std::int64_t)>;

  TCustomInstallWizard();
  virtual ~TCustomInstallWizard();
  TCustomInstallWizard(const TCustomInstallWizard&) = delete;
  TCustomInstallWizard& operator=(const TCustomInstallWizard&) = delete;

  // Reads the package and extracts the support files. A damaged package
  // throws (FormatError, InflateError, or Error from the
  // UnpackLibrary) with a text that names the problem; the temporary files
  // made so far are in ProcessTempFiles().
  virtual void LoadPackage(const Callback& onChooseLanguage, const Callback& onShowLoading,
                           const Callback& onCloseLoading);

  // Called by LoadPackage once the configuration is read, before anything
  // is extracted or shown: false stops the loading there (the package is
  // closed, no callback follows).
  void SetConfigCheck(std::function<bool()> check) { configCheck_ = std::move(check); }

  // One setting of the package, read before loading (no file is written):
  // for decisions made before the package is loaded. Empty when the
  // package holds no configuration.
  std::string PeekSetting(std::string_view section, std::string_view key) const;

  // "_Setup.dat" lies beside the executable, and the executable carries no
  // package of its own (none appended, no "MEDIA" resource).
  bool HasMediaPackage() const;
  // The executable carries a package, appended or as its "MEDIA" resource;
  // decided once.
  bool CarriesOwnPackage() const;
  // The resource "MEDIA" of the string type "RCDATA" is in the module.
  bool HasMediaResource() const;
  // Reads the ResumeFile (ExePath + ".bpt") into MediaFolder; false when
  // absent, or when the program is not the copy a run made in a run folder
  // of its own (base/AdminFolder.h RunFilesFolder): beside a setup anywhere
  // else, a Downloads folder say, anyone may have put one.
  bool ReadMediaFolder();
  // The program lies in a run folder ("anz-<GUID>") of the folder where
  // this process keeps its own files: it is the media copy a run made.
  static bool RunsAsMediaCopy();
  // Volume n of the media when HasMediaPackage; otherwise the resource when
  // HasMediaResource; otherwise the executable. Throws when it cannot be
  // opened. When the program carries digests of its media files (a signed
  // media setup), a volume whose digest differs throws FormatError, and
  // "_Setup.dat" is checked the same way when the package is opened; the
  // source then reads the very file that was checked, whatever its path
  // leads to later, and keeps it open for as long as the source lives.
  std::unique_ptr<ByteSource> OpenVolume(std::uint32_t volume) const;
  // Lets go of the volume a checked media setup holds open (before asking
  // for another disc, which must be free to leave the drive): it closes
  // once no source OpenVolume gave out for it is left.
  void ReleaseVolume() const;
  // The module whose "MEDIA" resource is looked for; nullptr (the default)
  // is the running executable.
  void SetResourceModule(HMODULE module) {
    resourceModule_ = module;
    carriesOwnPackage_ = -1;
    digestsLoaded_ = false;
  }

  // Decodes every block of [offset, offset + length) of `source` into
  // `output`, counting BytesDone and calling the load progress handler
  // after each block.
  void CopyChunk(std::uint32_t offset, std::uint32_t length, OutputFile& output, const ByteSource& source);
  // The same loop for product files: progress goes to the install progress
  // handler, and mode 2 uses the reader's own loader (ZipDll()), whose
  // UnpackLibrary the installation run loads once before the first file.
  void CopyInstallChunk(std::uint32_t offset, std::uint32_t length, OutputFile& output,
                        const ByteSource& source);
  // From here on CopyInstallChunk takes the blocks of `source` decoded ahead
  // on other processors: those of the first chunk of each file numbered in
  // `fileIndexes`, the files it is expected to write, in that order. Does
  // nothing in mode 0, on one processor, or when no thread can be started.
  void StartDecodeAhead(const ByteSource& source, const std::vector<std::int32_t>& fileIndexes);
  // Stops the workers; CopyInstallChunk decodes by itself again.
  void StopDecodeAhead();
  // Worker threads StartDecodeAhead starts: by default
  // DecodeAhead::WorkersForThisMachine; 0 decodes everything inline.
  void SetDecodeWorkers(int workers) { decodeWorkers_ = workers; }
  // Dispatches the window's messages while the writer waits for a block
  // being decoded; null (the default) for a run without windows.
  void SetMessagePump(DecodeAhead::MessagePump pump);
  // Blocks CopyInstallChunk took decoded ahead so far.
  std::uint64_t BlocksDecodedAhead() const;
  // Creates `path` anew and fills it from every chunk of the item.
  void ExtractFileChunks(const std::string& path, const TCOMPILE_FILE_DATA& item);
  // The chunk entries of a file item, in table order, found through the
  // index built at load. An item of some bytes without an entry is a
  // damaged package (FormatError); an empty file has none.
  ChunkIndex::Range ChunksOf(const TCOMPILE_FILE_DATA& item) const;
  // Writes the support files (kinds 2, 3, 4) below a fresh GUID folder and
  // points the settings that named them at the copies.
  void ExtractSupportFiles();

  void SetLoadProgressHandler(ProgressHandler handler) { loadProgress_ = std::move(handler); }
  void SetInstallProgressHandler(ProgressHandler handler) { installProgress_ = std::move(handler); }
  bool HasLoadProgressHandler() const { return static_cast<bool>(loadProgress_); }

  std::uint32_t PackageMarker() const { return trailer_.PackageMarker; }
  const PackageTrailer& Trailer() const { return trailer_; }
  TCompileInfo& CompileInfo() { return compileInfo_; }
  const TCompileInfo& CompileInfo() const { return compileInfo_; }
  const std::vector<ChunkEntry>& Chunks() const { return chunks_; }
  const std::vector<std::uint8_t>& UninstallerImage() const { return uninstallerImage_; }
  const std::string& UnpackLibraryPath() const { return unpackLibraryPath_; }
  const std::string& MusicLibraryPath() const { return musicLibraryPath_; }
  const std::string& CodecLibraryPath() const { return codecLibraryPath_; }
  const std::string& SupportFolder() const { return supportFolder_; }
  TZipDLL& ZipDll() { return *zipDll_; }

  std::int64_t BytesTotal = 0;
  std::int64_t BytesDone = 0;
  std::string CurrentFileName;

 protected:
  // Loading steps that belong to the language and install-parameter layers:
  // the language choice runs while the package is still open, the other
  // after it is closed. Both do nothing here.
  virtual void ChooseLanguage(const Callback& /*onChooseLanguage*/) {}
  virtual void AfterPackageClosed() {}

  std::unique_ptr<ByteSource> OpenPackage() const;
  const MediaDigests* CarriedDigests() const;
  std::unique_ptr<FileSource> OpenMediaFile(const std::string& path) const;
  std::unique_ptr<ByteSource> OpenProgramContainer() const;
  ProgressHandler installProgress_;

 private:
  void ReadHeaderBlock(const ByteSource& package);
  std::string WriteTempLibrary(const char* name, const std::vector<std::uint8_t>& image);
  // Decodes one mode-2 block, handing its bytes to the sink.
  using BlockUnpacker = std::function<void(const std::uint8_t* data, std::size_t size, const InflateSink& sink)>;
  void CopyBlocks(std::uint32_t offset, std::uint32_t length, std::uint64_t from, OutputFile& output,
                  const ByteSource& source, const BlockUnpacker& unpack, const ProgressHandler& progress);
  void ReportBlock(std::size_t decoded, const ProgressHandler& progress);
  void UnpackWithFreshLoader(const std::uint8_t* data, std::size_t size, const InflateSink& sink);

  TCompileInfo compileInfo_;
  std::vector<ChunkEntry> chunks_;
  ChunkIndex chunkIndex_;
  PackageTrailer trailer_;
  std::string unpackLibraryPath_;
  std::string musicLibraryPath_;
  std::string codecLibraryPath_;
  std::unique_ptr<TZipDLL> zipDll_;
  // The loader of one block while loading (a member, so that freeing the
  // wizard unloads its libraries whatever ends the block).
  std::unique_ptr<TZipDLL> freshLoader_;
  std::vector<std::uint8_t> uninstallerImage_;
  // Every block read from the package goes through this one buffer.
  std::vector<std::uint8_t> blockBuffer_;
  ProgressHandler loadProgress_;
  std::function<bool()> configCheck_;
  std::string supportFolder_;
  HMODULE resourceModule_ = nullptr;
  mutable signed char carriesOwnPackage_ = -1;  // not yet known
  mutable std::unique_ptr<MediaDigests> digests_;
  mutable bool digestsLoaded_ = false;
  // Checked, held against writing; shared with the sources OpenVolume gave
  // out, so that none of them outlives the handle it reads through.
  mutable std::shared_ptr<const FileSource> heldVolume_;
  mutable std::uint32_t heldVolumeNumber_ = 0;
  // Open only during LoadPackage.
  std::unique_ptr<ByteSource> packageStream_;
  // Last, so that its workers stop before the libraries they call are unloaded.
  std::unique_ptr<DecodeAhead> decodeAhead_;
  int decodeWorkers_ = -1;
  DecodeAhead::MessagePump messagePump_ = nullptr;
  std::uint64_t blocksDecodedAhead_ = 0;  // by the DecodeAheads stopped so far
};

}  // namespace anz
