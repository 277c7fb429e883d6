// music.dll: plays one music file through MCI (WAV, MIDI, or MP3 and other
// formats through the mpegvideo device) and reports the end of each piece to
// the caller's callback. The end is signalled by MCI to a message-only window
// on the thread that called StartPlay, so the callback runs on that thread
// while it processes its window messages; the caller answers with Resume,
// which plays the piece again from the start.
// It ships in every package: plain Win32, no C or C++ runtime, no exceptions.
#include <windows.h>
#include <mmsystem.h>

#include "base/HelperApi.h"

namespace anz {
namespace {

constexpr wchar_t kAlias[] = L"anzmusic";

struct Player {
  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  bool open = false;
  MusicEndedProc procedure = nullptr;
  void* object = nullptr;
};
Player gPlayer;

LRESULT CALLBACK NotifyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == MM_MCINOTIFY) {
    if (wParam == MCI_NOTIFY_SUCCESSFUL && gPlayer.procedure) gPlayer.procedure(gPlayer.object);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool CreateNotifyWindow() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = NotifyWindowProc;
  windowClass.hInstance = gPlayer.instance;
  windowClass.lpszClassName = helper::kMusicWindowClass;
  RegisterClassW(&windowClass);  // fails harmlessly when already registered
  gPlayer.window = CreateWindowExW(0, helper::kMusicWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, gPlayer.instance, nullptr);
  return gPlayer.window != nullptr;
}

// An MCI command string put together from pieces, on the process heap.
class Command {
 public:
  Command(const wchar_t* first, const wchar_t* second = L"", const wchar_t* third = L"",
          const wchar_t* fourth = L"", const wchar_t* fifth = L"", const wchar_t* sixth = L"") {
    const wchar_t* parts[] = {first, second, third, fourth, fifth, sixth};
    int length = 1;
    for (const wchar_t* part : parts) length += lstrlenW(part);
    text_ = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, length * sizeof(wchar_t)));
    if (!text_) return;
    text_[0] = 0;
    for (const wchar_t* part : parts) lstrcatW(text_, part);
  }
  ~Command() {
    if (text_) HeapFree(GetProcessHeap(), 0, text_);
  }
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  bool Send() const { return text_ && mciSendStringW(text_, nullptr, 0, gPlayer.window) == 0; }

 private:
  wchar_t* text_ = nullptr;
};

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// `extension` is lower case.
bool HasExtension(const char* file, const char* extension) {
  int fileLength = lstrlenA(file), extensionLength = lstrlenA(extension);
  if (fileLength < extensionLength) return false;
  file += fileLength - extensionLength;
  for (int i = 0; i < extensionLength; ++i)
    if (FoldAscii(file[i]) != extension[i]) return false;
  return true;
}

const wchar_t* DeviceTypeFor(const char* file) {
  if (HasExtension(file, ".wav")) return L"waveaudio";
  if (HasExtension(file, ".mid") || HasExtension(file, ".midi") || HasExtension(file, ".rmi")) return L"sequencer";
  return L"mpegvideo";
}

void Stop() {
  if (gPlayer.open) {
    Command(L"stop ", kAlias).Send();
    Command(L"close ", kAlias).Send();
    gPlayer.open = false;
  }
  if (gPlayer.window) {
    DestroyWindow(gPlayer.window);
    gPlayer.window = nullptr;
  }
  gPlayer.procedure = nullptr;
  gPlayer.object = nullptr;
}

bool OpenAs(const wchar_t* path, const wchar_t* deviceType) {
  return Command(L"open \"", path, L"\" type ", deviceType, L" alias ", kAlias).Send();
}

// Some MCI devices pass the file name on as ANSI text in the system's code
// page and cannot open a path it cannot represent; the short form of the
// path, plain ASCII, opens there.
bool OpenFile(const wchar_t* path, const wchar_t* deviceType) {
  if (OpenAs(path, deviceType)) return true;
  wchar_t shortPath[MAX_PATH];
  DWORD n = GetShortPathNameW(path, shortPath, MAX_PATH);
  return n > 0 && n < MAX_PATH && lstrcmpW(path, shortPath) != 0 && OpenAs(shortPath, deviceType);
}

// The GBK path as UTF-16 on the process heap; null when it is not GBK.
wchar_t* WidePath(const char* gbk) {
  const UINT kGbk = 936;
  int n = MultiByteToWideChar(kGbk, 0, gbk, -1, nullptr, 0);
  if (n <= 0) return nullptr;
  auto* wide = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, n * sizeof(wchar_t)));
  if (wide && MultiByteToWideChar(kGbk, 0, gbk, -1, wide, n) != n) {
    HeapFree(GetProcessHeap(), 0, wide);
    wide = nullptr;
  }
  return wide;
}

bool Start(const char* musicFile, MusicEndedProc procedure, void* object) {
  Stop();
  if (!musicFile || !*musicFile || !CreateNotifyWindow()) return false;
  gPlayer.procedure = procedure;
  gPlayer.object = object;
  if (wchar_t* path = WidePath(musicFile)) {
    gPlayer.open = OpenFile(path, DeviceTypeFor(musicFile));
    HeapFree(GetProcessHeap(), 0, path);
  }
  if (gPlayer.open && Command(L"play ", kAlias, L" notify").Send()) return true;
  Stop();
  return false;
}

}  // namespace
}  // namespace anz

using namespace anz;

extern "C" {

// Nonzero when playback started.
int ANZ_STDCALL StartPlay(const char* musicFile, MusicEndedProc procedure, void* object) {
  return Start(musicFile, procedure, object) ? 1 : 0;
}

void ANZ_STDCALL StopPlay() { Stop(); }

void ANZ_STDCALL Resume() {
  if (gPlayer.open) Command(L"play ", kAlias, L" from 0 notify").Send();
}

// The entry point (no C runtime start-up code runs before it).
BOOL WINAPI DllEntry(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gPlayer.instance = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

}  // extern "C"
