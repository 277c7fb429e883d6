// The helper libraries as Setup.exe uses them: unpack.dll and codec.dll
// through TZipDLL, music.dll through TZipDLL and directly. The DLLs are the
// ones built beside this test program.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <random>

#include "base/Errors.h"
#include "base/File.h"
#include "base/HelperApi.h"
#include "package/ZipDll.h"
#include "package/format/BlockCodec.h"
#include "package/format/LzmaBlock.h"
#include "platform/Files.h"
#include "text/Encoding.h"
#include "text/GbkText.h"
#include "win/TestSupport.h"

namespace anz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The folder comes from the path of the running test program, not from the current folder, so the
// tests find the DLLs wherever they are started from. The path passes through GBK, as the other
// paths in these tests do, and is converted back with GbkToWide where a wide one is needed.
std::string BuiltLibrary(const char* name) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return JoinPath(FolderOf(WideToGbk(exe)), name);
}

// Numbers between copies of one fixed word give data that compresses well. The same seed gives the
// same bytes on each run. The cut to the exact size may split a multi-byte character, which does
// no harm because the samples are compared as bytes.
Bytes TextBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < size) text += std::to_string(rng() % 1000) + " 安装程序 ";
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// Takes the low byte of each generator output, so the result has no repetition for LZMA to use.
Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// The helper libraries copied into a temporary folder whose name holds
// Chinese text, as Setup.exe writes them to the temporary folder.
class HelperCopies {
 public:
  HelperCopies() {
    folder_ = JoinPath(temp_.Path(), "帮助 库");
    CreateFolderChain(folder_);
    // A copy that fails is not reported here, since ASSERT macros cannot be used in a constructor;
    // the tests notice it when they check for or load the library from this folder.
    for (const char* name : {"unpack.dll", "codec.dll", "music.dll"})
      TryWriteFileBytes(Path(name), FileContent(BuiltLibrary(name)));
  }
  std::string Path(const std::string& name) const { return JoinPath(folder_, name); }
  std::string Folder() const { return folder_; }

 private:
  TempFolder temp_;
  std::string folder_;
};

class UnpackTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so the tests below can rely on zip_
  // having unpack.dll loaded. codec.dll is only checked for existence: it is loaded later, from
  // the path given with each block.
  void SetUp() override {
    ASSERT_TRUE(FileExists(helpers_.Path("codec.dll"))) << helpers_.Path("codec.dll");
    ASSERT_TRUE(zip_.LoadUnpackLibrary(helpers_.Path("unpack.dll")));
  }
  std::string CodecPath() const { return helpers_.Path("codec.dll"); }

  // The message of the Error UnpackBuffer throws, or "" when it does not.
  std::string UnpackError(TZipDLL& zip, const Bytes& block, const std::string& codecPath) {
    // Success returns "", in which no expected text is found, so a block that decodes when it
    // should not also fails the caller's check.
    Bytes out{9, 9};
    try {
      zip.UnpackBuffer(block.data(), static_cast<std::uint32_t>(block.size()), out, codecPath);
    } catch (const anz::Error& e) {
      return e.what();
    }
    return "";
  }

  // Members are destroyed in reverse order: zip_ goes first and lets go of the DLLs while the
  // folder they were loaded from still belongs to helpers_. Swapping the two would end the
  // folder's owner while its libraries are still loaded.
  HelperCopies helpers_;
  TZipDLL zip_;
};

// The empty, one-byte and random samples come as stored blocks (version 0),
// the others as LZMA: codec.dll decodes both.
TEST_F(UnpackTest, GivesTheSameBytesAsTheNativeDecoder) {
  // The sizes are 0, 1, 307200, 71680 and 2097152 bytes; the last sample is all zeros, so a very
  // small block has to grow into a large output.
  const Bytes samples[] = {{}, {0x42}, TextBytes(300 * 1024, 1), RandomBytes(70 * 1024, 2), Bytes(2u << 20, 0)};
  for (const Bytes& data : samples) {
    SCOPED_TRACE(data.size());
    Bytes block = EncodeBlock(CompressMode::Unpack, data.data(), data.size());
    Bytes out{1, 2, 3};  // replaced, not appended to
    zip_.UnpackBuffer(block.data(), static_cast<std::uint32_t>(block.size()), out, CodecPath());
    // Two comparisons separate the causes: a difference only from the native decoder's result
    // points to the DLL path, while a result that equals it but not the data points to the encoder
    // or to both decoders.
    EXPECT_EQ(out, DecodeBlock(CompressMode::Unpack, block.data(), block.size()));
    EXPECT_EQ(out, data);
  }
}

// unpack.dll releases codec.dll after every block; the loader holds it from
// the first block to its own end (a fresh load per block is slow), and not
// longer, so that its temporary file can be deleted when the program ends.
TEST_F(UnpackTest, CodecLibraryIsHeldByTheLoaderAndUnloadedWithIt) {
  Bytes data = TextBytes(1000, 3);
  Bytes block = EncodeBlock(CompressMode::Unpack, data.data(), data.size());
  // With a full path GetModuleHandleW finds only the module loaded from that file, so another
  // codec.dll in the process, such as the one beside the test program, is not mistaken for this
  // copy.
  const std::wstring codec = GbkToWide(CodecPath());

  // First unpack.dll alone, called without the loader, to show that it keeps no hold on codec.dll
  // itself. The altered search path makes Windows look for the DLL's own dependencies in its
  // folder instead of the test program's.
  HMODULE unpack = LoadLibraryExW(GbkToWide(helpers_.Path("unpack.dll")).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(unpack, nullptr);
  auto unMxZipBuff = reinterpret_cast<UnMxZipBuffProc>(reinterpret_cast<void*>(GetProcAddress(unpack, "unMxZipBuff")));
  std::uint8_t* buffer = nullptr;
  std::uint32_t length = 0;
  ASSERT_EQ(unMxZipBuff(block.data(), static_cast<std::uint32_t>(block.size()), &buffer, &length, CodecPath().c_str()), 0);
  // The export allocates the result on the process heap and the caller owns it, so it must be
  // freed with HeapFree and not with delete or free.
  HeapFree(GetProcessHeap(), 0, buffer);
  EXPECT_EQ(GetModuleHandleW(codec.c_str()), nullptr) << "unpack.dll keeps codec.dll loaded";
  // Drops only the reference taken above; the fixture's zip_ has its own, so unpack.dll stays
  // loaded. zip_ has unpacked no block in this test and therefore does not hold codec.dll, which
  // the last check needs.
  FreeLibrary(unpack);

  {
    TZipDLL zip;
    ASSERT_TRUE(zip.LoadUnpackLibrary(helpers_.Path("unpack.dll")));
    Bytes out;
    // The second round shows that the held library can be used again and is still held afterwards.
    for (int i = 0; i < 2; ++i) {
      zip.UnpackBuffer(block.data(), static_cast<std::uint32_t>(block.size()), out, CodecPath());
      EXPECT_EQ(out, data);
      EXPECT_NE(GetModuleHandleW(codec.c_str()), nullptr) << "block " << i;
    }
  }
  EXPECT_EQ(GetModuleHandleW(codec.c_str()), nullptr)
      << "codec.dll stays loaded, so its temporary file could not be deleted";
}

TEST_F(UnpackTest, FailuresGiveClearErrors) {
  Bytes data = TextBytes(50000, 4);
  Bytes good = EncodeBlock(CompressMode::Unpack, data.data(), data.size());
  Bytes damaged = good;
  damaged[LzmaBlockHeader::kSize] ^= 0xFF;  // the range coder's first byte must be zero
  Bytes truncated(good.begin(), good.begin() + good.size() / 2);
  Bytes absurd = good;
  std::uint64_t huge = std::uint64_t(1) << 40;
  // Overwrites bytes 6 to 13 of the header, the decoded size, with 2^40 (1 TiB). The decoder must
  // refuse it from the header, before it tries to allocate such a buffer.
  std::memcpy(absurd.data() + 6, &huge, 8);
  Bytes badVersion = good;
  badVersion[0] = 7;

  struct Case {
    const char* Name;
    // A reference, so the blocks above must outlive the table; they do, being locals of the same
    // test.
    const Bytes& Block;
    std::string Codec;
    const char* Expected;
  };
  const Case cases[] = {
      {"damaged stream", damaged, CodecPath(), "compressed data is damaged"},
      {"truncated stream", truncated, CodecPath(), "compressed data is damaged"},
      {"absurd size", absurd, CodecPath(), "too large"},
      {"unknown version", badVersion, CodecPath(), "header is damaged"},
      {"missing codec library", good, helpers_.Path("none.dll"), "codec library cannot be loaded"},
      {"codec library without its exports", good, helpers_.Path("music.dll"), "lacks its decoding functions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // One loader serves all the cases. The last two come after four that name the real codec.dll,
    // so they also show that the path passed with the block counts, not a library used before.
    std::string message = UnpackError(zip_, c.Block, c.Codec);
    // Each message has a common part, saying that the block does not decode, and a second part
    // that names the cause.
    EXPECT_NE(message.find("does not decode"), std::string::npos) << message;
    EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
  }
}

TEST_F(UnpackTest, MissingLibraryOrExportIsReported) {
  Bytes data = TextBytes(100, 5);
  Bytes block = EncodeBlock(CompressMode::Unpack, data.data(), data.size());

  TZipDLL missing;
  EXPECT_FALSE(missing.LoadUnpackLibrary(helpers_.Path("none.dll")));
  EXPECT_FALSE(missing.UnpackLibraryLoaded());
  EXPECT_NE(UnpackError(missing, block, CodecPath()).find("not loaded"), std::string::npos);

  TZipDLL neverLoaded;
  EXPECT_NE(UnpackError(neverLoaded, block, CodecPath()).find("not loaded"), std::string::npos);

  TZipDLL wrongLibrary;  // codec.dll has no unMxZipBuff
  // Loading succeeds for any library that Windows can load; the lack of the export comes to light
  // only when a block is unpacked.
  ASSERT_TRUE(wrongLibrary.LoadUnpackLibrary(CodecPath()));
  EXPECT_NE(UnpackError(wrongLibrary, block, CodecPath()).find("has no unMxZipBuff"), std::string::npos);
}

TEST_F(UnpackTest, ExportSetsANullBufferOnFailure) {
  HMODULE unpack = LoadLibraryExW(GbkToWide(helpers_.Path("unpack.dll")).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(unpack, nullptr);
  auto unMxZipBuff = reinterpret_cast<UnMxZipBuffProc>(reinterpret_cast<void*>(GetProcAddress(unpack, "unMxZipBuff")));
  ASSERT_NE(unMxZipBuff, nullptr);
  Bytes junk = RandomBytes(64, 6);
  // The pointer and the length start with values that are neither null nor zero, so the checks
  // below pass only if the export itself writes both on failure. The pointer is never followed.
  std::uint8_t* out = reinterpret_cast<std::uint8_t*>(&junk);
  std::uint32_t length = 77;
  EXPECT_NE(unMxZipBuff(junk.data(), static_cast<std::uint32_t>(junk.size()), &out, &length, CodecPath().c_str()), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(length, 0u);

  Bytes empty = EncodeBlock(CompressMode::Unpack, nullptr, 0);
  EXPECT_EQ(unMxZipBuff(empty.data(), static_cast<std::uint32_t>(empty.size()), &out, &length, CodecPath().c_str()), 0);
  EXPECT_NE(out, nullptr);  // a buffer even for an empty block
  EXPECT_EQ(length, 0u);
  // The caller must free the buffer of an empty block too, although its length is 0.
  HeapFree(GetProcessHeap(), 0, out);
  FreeLibrary(unpack);
}

// codec.dll decodes only: the builder links the encoder itself.
TEST(CodecLibrary, DecodesBuilderBlocksAndNamesEachFault) {
  // Loaded from beside the test program, not from a copy: this test needs neither the loader nor
  // the folder with Chinese text in its name.
  HMODULE codec = LoadLibraryExW(GbkToWide(BuiltLibrary("codec.dll")).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(codec, nullptr);
  auto decodedSize = reinterpret_cast<CodecDecodedSizeProc>(reinterpret_cast<void*>(GetProcAddress(codec, "CodecDecodedSize")));
  auto decode = reinterpret_cast<CodecDecodeBlockProc>(reinterpret_cast<void*>(GetProcAddress(codec, "CodecDecodeBlock")));
  ASSERT_TRUE(decodedSize && decode);
  EXPECT_EQ(GetProcAddress(codec, "CodecEncodeBlock"), nullptr);

  const Bytes data = TextBytes(100000, 7);
  const Bytes block = EncodeBlock(CompressMode::Unpack, data.data(), data.size());
  // The order a caller follows: ask for the decoded size, allocate exactly that much, then decode.
  // The size passed to decode must match the header's, as the table below shows.
  std::uint64_t size = 0;
  ASSERT_EQ(decodedSize(block.data(), static_cast<std::uint32_t>(block.size()), &size), helper::kOk);
  ASSERT_EQ(size, data.size());
  Bytes out(data.size());
  ASSERT_EQ(decode(block.data(), static_cast<std::uint32_t>(block.size()), out.data(), out.size()), helper::kOk);
  EXPECT_EQ(out, data);

  // Returns a copy of the good block with one byte changed, so each case has a single fault and
  // the block itself stays intact.
  auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes changed = block;
    changed[at] = value;
    return changed;
  };
  Bytes truncated(block.begin(), block.end() - 40);
  Bytes extended = block;
  extended.insert(extended.end(), 16, 0x55);
  // An LZMA properties byte is (pb * 5 + lp) * 9 + lc with pb and lp up to 4 and lc up to 8, so
  // the largest valid value is (4 * 5 + 4) * 9 + 8 = 224 and 225 is the first invalid one. In the
  // case of another output size the block is sound and only the size is wrong: 99999 instead of
  // 100000.
  struct Case {
    const char* What;
    Bytes Block;
    std::uint64_t OutputSize;
    int Status;
  } cases[] = {
      {"shorter than the header", Bytes(block.begin(), block.begin() + 13), data.size(), helper::kBadHeader},
      {"unknown version", with(0, 2), data.size(), helper::kBadHeader},
      {"invalid properties", with(1, 225), data.size(), helper::kBadHeader},
      {"output of another size", block, data.size() - 1, helper::kWrongOutputSize},
      {"stream cut short", truncated, data.size(), helper::kDamagedStream},
      {"bytes after the stream", extended, data.size(), helper::kDamagedStream},
  };
  for (const Case& c : cases) {
    Bytes target(c.OutputSize + 1);
    EXPECT_EQ(decode(c.Block.data(), static_cast<std::uint32_t>(c.Block.size()), target.data(), c.OutputSize), c.Status)
        << c.What;
  }
  EXPECT_EQ(decode(block.data(), static_cast<std::uint32_t>(block.size()), nullptr, data.size()), helper::kBadArgument);
  // 14 bytes is the length of a whole header (13 are refused as too short above), so the null
  // pointer is the only reason to refuse this call.
  EXPECT_EQ(decodedSize(nullptr, 14, &size), helper::kBadArgument);
  FreeLibrary(codec);
}

// A short silent PCM WAV file.
std::string SilentWav(std::uint32_t samples) {
  auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  // PCM, one channel, 8000 samples a second, 8000 bytes a second, 1 byte per frame, 8 bits per
  // sample: 16 bytes, the chunk size written below.
  std::string fmt = u16(1) + u16(1) + u32(8000) + u32(8000) + u16(1) + u16(8);
  // 8-bit PCM is unsigned, so silence is the middle value 0x80; zeros would be the lowest level.
  std::string data(samples, '\x80');
  // The RIFF size counts all that follows it: "WAVE", two chunk headers of 8 bytes, the format and
  // the samples. For the 960000 samples of MusicTest it is 960036, in a file of 960044 bytes.
  return "RIFF" + u32(4 + 8 + 16 + 8 + samples) + "WAVE" + "fmt " + u32(16) + fmt + "data" + u32(samples) + data;
}

// Handles what is already queued and returns without waiting. A posted notification reaches its
// window only here, and only when the window belongs to the calling thread.
void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// The music library's notify window of this process (tests of other
// processes may run at the same time and have their own).
HWND MusicWindow() {
  HWND window = nullptr;
  // Message-only windows are not among the top-level ones and are found only under HWND_MESSAGE.
  // Passing the last window back in continues the search behind it, until null ends the loop.
  while ((window = FindWindowExW(HWND_MESSAGE, window, helper::kMusicWindowClass, nullptr))) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) return window;
  }
  return nullptr;
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wav_ = helpers_.Path("背景 音乐.wav");
    // Two minutes of 8 kHz silence: playback never ends by itself during a
    // test, so every end of a piece the test sees is one it posted.
    ASSERT_TRUE(TryWriteFileBytes(wav_, SilentWav(8000 * 120)));
  }
  HelperCopies helpers_;
  std::string wav_;
};

// Counts the calls of CountPiece. Its address also serves as the object handed to StartPlay, so
// the callback can check that the library passes the pointer back unchanged.
int gPiecesEnded = 0;
// Declares the callback with the very type StartPlay expects; the definition below supplies its
// body.
MusicEndedFn CountPiece;
void CountPiece(void* object) {
  ++gPiecesEnded;
  EXPECT_EQ(object, &gPiecesEnded);
}

TEST_F(MusicTest, StartAndStopPlayDirectly) {
  HMODULE music = LoadLibraryExW(GbkToWide(helpers_.Path("music.dll")).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(music, nullptr);
  auto start = reinterpret_cast<StartPlayProc>(reinterpret_cast<void*>(GetProcAddress(music, "StartPlay")));
  auto stop = reinterpret_cast<StopPlayProc>(reinterpret_cast<void*>(GetProcAddress(music, "StopPlay")));
  auto resume = reinterpret_cast<ResumeProc>(reinterpret_cast<void*>(GetProcAddress(music, "Resume")));
  ASSERT_TRUE(start && stop && resume);

  EXPECT_EQ(start(helpers_.Path("none.wav").c_str(), CountPiece, &gPiecesEnded), 0);
  EXPECT_EQ(MusicWindow(), nullptr);  // a failed start leaves nothing behind
  EXPECT_EQ(start(nullptr, CountPiece, &gPiecesEnded), 0);

  gPiecesEnded = 0;
  // A machine without a wave device is no failure: StartPlay then returns 0, and the rest of the
  // test still runs.
  if (start(wav_.c_str(), CountPiece, &gPiecesEnded)) {
    HWND window = MusicWindow();
    ASSERT_NE(window, nullptr);
    PostMessageW(window, MM_MCINOTIFY, MCI_NOTIFY_ABORTED, 0);  // not the end of a piece
    // Posting only queues the message; the callback runs inside PumpMessages, so the count must
    // not be checked before that.
    PostMessageW(window, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 0);
    PumpMessages();
    EXPECT_GE(gPiecesEnded, 1);
    resume();
  } else {
    std::printf("note: no MCI wave device here; StartPlay failed cleanly\n");
  }
  // Runs on both paths, so StopPlay must also do no harm after a StartPlay that failed.
  stop();
  EXPECT_EQ(MusicWindow(), nullptr);
  resume();  // after StopPlay: nothing to resume, no crash
  stop();
  // The library goes only after its window is gone, as checked above; a window that outlives its
  // code would crash at the next message.
  FreeLibrary(music);
}

TEST_F(MusicTest, ZipDllAnswersTheEndOfAPieceWithResume) {
  TZipDLL zip;
  ASSERT_TRUE(zip.LoadMusicLibrary(helpers_.Path("music.dll")));
  zip.PlayMusic(wav_);
  // PlayMusic returns nothing that is used here, so the notify window is the sign that playback
  // began.
  HWND window = MusicWindow();
  if (!window) GTEST_SKIP() << "no MCI wave device here; playback did not start";
  // The same window handle is used three times, so answering the end of a piece must keep the
  // window and not create a new one. The file is too long to end by itself, hence exactly 3 below.
  for (int piece = 0; piece < 3; ++piece) {
    PostMessageW(window, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 0);
    PumpMessages();
  }
  EXPECT_EQ(zip.PiecesEnded(), 3u);
  zip.StopMusic();
  EXPECT_EQ(MusicWindow(), nullptr);
}

TEST_F(MusicTest, DestroyingTheLoaderStopsTheMusicAndUnloadsTheLibraries) {
  std::wstring musicPath = GbkToWide(helpers_.Path("music.dll"));
  std::wstring unpackPath = GbkToWide(helpers_.Path("unpack.dll"));
  {
    // The inner scope runs the destructor before the checks, with no call to StopMusic. This
    // fixture has no loader of its own, so nothing else keeps unpack.dll loaded.
    TZipDLL zip;
    ASSERT_TRUE(zip.LoadUnpackLibrary(helpers_.Path("unpack.dll")));
    ASSERT_TRUE(zip.LoadMusicLibrary(helpers_.Path("music.dll")));
    zip.PlayMusic(wav_);
    // Shows that the library was loaded under this path; without it the null result after the
    // scope would prove nothing.
    EXPECT_NE(GetModuleHandleW(musicPath.c_str()), nullptr);
  }
  EXPECT_EQ(MusicWindow(), nullptr);
  EXPECT_EQ(GetModuleHandleW(musicPath.c_str()), nullptr);
  EXPECT_EQ(GetModuleHandleW(unpackPath.c_str()), nullptr);
}

TEST_F(MusicTest, BackgroundMusicNeedsBothFiles) {
  struct Case {
    const char* Name;
    std::string Music;
    std::string Library;
    bool Loads;
  };
  const Case cases[] = {
      {"both exist", wav_, helpers_.Path("music.dll"), true},
      {"no music setting", "", helpers_.Path("music.dll"), false},
      {"music file missing", helpers_.Path("none.wav"), helpers_.Path("music.dll"), false},
      {"library missing", wav_, helpers_.Path("none.dll"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new loader for each case, so a library loaded for the first one cannot show up in the
    // next. Its destructor also stops the music that the first case may have started.
    TZipDLL zip;
    StartBackgroundMusic(zip, c.Music, c.Library);
    // Looks at whether the library is loaded, not at playback, so the result does not depend on a
    // wave device.
    EXPECT_EQ(zip.MusicLibraryLoaded(), c.Loads);
  }
}

TEST(ZipDll, MusicCallsWithoutTheLibraryDoNothing) {
  TZipDLL zip;
  // An empty path counts as a failed load, and the calls after it must return quietly instead of
  // using functions that were never found.
  EXPECT_FALSE(zip.LoadMusicLibrary(""));
  zip.PlayMusic("x.wav");
  zip.ResumeMusic();
  zip.StopMusic();
  EXPECT_EQ(zip.PiecesEnded(), 0u);
}

}  // namespace
}  // namespace anz
