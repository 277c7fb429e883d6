// music.dll: plays one music file through MCI (WAV, MIDI, or MP3 and other
// formats through the mpegvideo device) and reports the end of each piece to
// the caller's callback. The end is signalled by MCI to a message-only window
// on the thread that called StartPlay, so the callback runs on that thread
// while it processes its window messages; the caller answers with Resume,
// which plays the piece again from the start.
#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <string_view>

#include "base/HelperApi.h"
#include "text/Encoding.h"
#include "text/GbkText.h"

using namespace anz;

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

bool SendMci(const std::wstring& command) {
  return mciSendStringW(command.c_str(), nullptr, 0, gPlayer.window) == 0;
}

bool HasExtension(std::string_view file, std::string_view extension) {
  return file.size() >= extension.size() && SameText(file.substr(file.size() - extension.size()), extension);
}

const wchar_t* DeviceTypeFor(std::string_view file) {
  if (HasExtension(file, ".wav")) return L"waveaudio";
  if (HasExtension(file, ".mid") || HasExtension(file, ".midi") || HasExtension(file, ".rmi")) return L"sequencer";
  return L"mpegvideo";
}

void Stop() {
  if (gPlayer.open) {
    SendMci(std::wstring(L"stop ") + kAlias);
    SendMci(std::wstring(L"close ") + kAlias);
    gPlayer.open = false;
  }
  if (gPlayer.window) {
    DestroyWindow(gPlayer.window);
    gPlayer.window = nullptr;
  }
  gPlayer.procedure = nullptr;
  gPlayer.object = nullptr;
}

bool OpenAs(const std::wstring& path, const wchar_t* deviceType) {
  return SendMci(L"open \"" + path + L"\" type " + deviceType + L" alias " + kAlias);
}

// Some MCI devices pass the file name on as ANSI text in the system's code
// page and cannot open a path it cannot represent; the short form of the
// path, plain ASCII, opens there.
bool OpenFile(const std::wstring& path, const wchar_t* deviceType) {
  if (OpenAs(path, deviceType)) return true;
  wchar_t shortPath[MAX_PATH];
  DWORD n = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  return n > 0 && n < MAX_PATH && path != shortPath && OpenAs(shortPath, deviceType);
}

bool Start(const char* musicFile, MusicEndedProc procedure, void* object) {
  Stop();
  if (!musicFile || !*musicFile || !CreateNotifyWindow()) return false;
  gPlayer.procedure = procedure;
  gPlayer.object = object;
  gPlayer.open = OpenFile(GbkToWide(musicFile), DeviceTypeFor(musicFile));
  if (gPlayer.open && SendMci(std::wstring(L"play ") + kAlias + L" notify")) return true;
  Stop();
  return false;
}

}  // namespace

extern "C" {

// Nonzero when playback started.
int ANZ_STDCALL StartPlay(const char* musicFile, MusicEndedProc procedure, void* object) {
  try {
    return Start(musicFile, procedure, object) ? 1 : 0;
  } catch (...) {
    Stop();
    return 0;
  }
}

void ANZ_STDCALL StopPlay() { Stop(); }

void ANZ_STDCALL Resume() {
  if (gPlayer.open) SendMci(std::wstring(L"play ") + kAlias + L" from 0 notify");
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gPlayer.instance = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

}  // extern "C"
