// The C interfaces of the three helper libraries (codec.dll, unpack.dll,
// music.dll): exported names, function types and status values, shared by
// the libraries themselves, TZipDLL and the tests. Every export uses the
// standard calling convention and is exported under its plain name.
#pragma once

#include <cstdint>
#include <type_traits>

#ifdef _WIN32
#define ANZ_STDCALL __stdcall
#else
#define ANZ_STDCALL
#endif

extern "C" {

// codec.dll: decodes the mode-2 block (docs/mode2-block-format.md).
typedef int(ANZ_STDCALL* CodecDecodedSizeProc)(const std::uint8_t* block, std::uint32_t blockLength,
                                              std::uint64_t* decodedSize);
typedef int(ANZ_STDCALL* CodecDecodeBlockProc)(const std::uint8_t* block, std::uint32_t blockLength,
                                              std::uint8_t* output, std::uint64_t outputLength);

// unpack.dll: decodes one mode-2 block through codec.dll into a buffer from
// HeapAlloc(GetProcessHeap()); the caller frees it with HeapFree.
typedef int(ANZ_STDCALL* UnMxZipBuffProc)(const std::uint8_t* input, std::uint32_t inputLength,
                                         std::uint8_t** output, std::uint32_t* outputLength,
                                         const char* codecPath);

// music.dll: the callback is a (procedure, object) pair; the procedure gets
// the object back when a piece has played to its end. A procedure is
// declared with the function type (static MusicEndedFn OnEnded;), so that
// its definition cannot take another calling convention or parameters.
typedef void ANZ_STDCALL MusicEndedFn(void* object);
typedef MusicEndedFn* MusicEndedProc;
typedef int(ANZ_STDCALL* StartPlayProc)(const char* musicFile, MusicEndedProc procedure, void* object);
typedef void(ANZ_STDCALL* StopPlayProc)();
typedef void(ANZ_STDCALL* ResumeProc)();

// The exports themselves. Each library's definitions see these
// declarations: a definition whose parameters differ does not compile, and
// one written without ANZ_STDCALL still gets the standard convention. The
// checks below tie each declaration to the type its callers use.
int ANZ_STDCALL CodecDecodedSize(const std::uint8_t* block, std::uint32_t blockLength,
                                 std::uint64_t* decodedSize);
int ANZ_STDCALL CodecDecodeBlock(const std::uint8_t* block, std::uint32_t blockLength,
                                 std::uint8_t* output, std::uint64_t outputLength);
int ANZ_STDCALL unMxZipBuff(const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t** output,
                            std::uint32_t* outputLength, const char* codecPath);
int ANZ_STDCALL StartPlay(const char* musicFile, MusicEndedProc procedure, void* object);
void ANZ_STDCALL StopPlay();
void ANZ_STDCALL Resume();
}

static_assert(std::is_same_v<decltype(&CodecDecodedSize), CodecDecodedSizeProc>);
static_assert(std::is_same_v<decltype(&CodecDecodeBlock), CodecDecodeBlockProc>);
static_assert(std::is_same_v<decltype(&unMxZipBuff), UnMxZipBuffProc>);
static_assert(std::is_same_v<decltype(&StartPlay), StartPlayProc>);
static_assert(std::is_same_v<decltype(&StopPlay), StopPlayProc>);
static_assert(std::is_same_v<decltype(&Resume), ResumeProc>);

namespace anz::helper {

inline constexpr char kCodecDecodedSize[] = "CodecDecodedSize";
inline constexpr char kCodecDecodeBlock[] = "CodecDecodeBlock";
inline constexpr char kUnMxZipBuff[] = "unMxZipBuff";
inline constexpr char kStartPlay[] = "StartPlay";
inline constexpr char kStopPlay[] = "StopPlay";
inline constexpr char kResume[] = "Resume";

// Status values of codec.dll and unMxZipBuff (0 is success).
enum Status : int {
  kOk = 0,
  kBadHeader = 1,
  kDamagedStream = 2,
  kWrongOutputSize = 3,
  kOutOfMemory = 4,
  kBadArgument = 5,
  kCodecNotLoadable = 10,
  kCodecLacksExport = 11,
  kBlockTooLarge = 12,
  kUnpackBadArgument = 13,
};

// The message-only window music.dll creates while it plays; MM_MCINOTIFY
// sent to it ends a piece (tests post it to drive the loop).
inline constexpr wchar_t kMusicWindowClass[] = L"AnzMusicNotify";

}  // namespace anz::helper
