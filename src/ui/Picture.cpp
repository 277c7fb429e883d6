#include "ui/Picture.h"

#include <ocidl.h>
#include <olectl.h>

#include "base/File.h"
#include "ui/Form.h"
#include "ui/Ole.h"

namespace anz {
namespace {

IPicture* DecodePicture(const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  EnsureOle();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!memory) return nullptr;
  if (void* p = GlobalLock(memory)) {
    CopyMemory(p, bytes.data(), bytes.size());
    GlobalUnlock(memory);
  }
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    GlobalFree(memory);
    return nullptr;
  }
  IPicture* picture = nullptr;
  HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(bytes.size()), FALSE, __uuidof(IPicture),
                              reinterpret_cast<void**>(&picture));
  stream->Release();
  return SUCCEEDED(hr) ? picture : nullptr;
}

// A copy of the picture's bitmap at `width` x `height`, smoothed.
HBITMAP ScaledCopy(HBITMAP source, int sourceWidth, int sourceHeight, int width, int height) {
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  HBITMAP result = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ oldFrom = SelectObject(from, source);
  HGDIOBJ oldTo = SelectObject(to, result);
  SetStretchBltMode(to, HALFTONE);
  SetBrushOrgEx(to, 0, 0, nullptr);
  StretchBlt(to, 0, 0, width, height, from, 0, 0, sourceWidth, sourceHeight, SRCCOPY);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  ReleaseDC(nullptr, screen);
  return result;
}

}  // namespace

Picture::~Picture() {
  if (bitmap_) DeleteObject(bitmap_);
}

bool Picture::LoadFromFile(const std::string& path) {
  std::string bytes;
  if (path.empty() || !TryReadFileBytes(path, bytes)) return false;
  IPicture* picture = DecodePicture(bytes);
  if (!picture) return false;
  OLE_HANDLE handle = 0;
  SHORT type = PICTYPE_NONE;
  BITMAP info{};
  bool ok = SUCCEEDED(picture->get_Type(&type)) && type == PICTYPE_BITMAP &&
            SUCCEEDED(picture->get_Handle(&handle)) &&
            GetObjectW(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), sizeof info, &info) != 0 &&
            info.bmWidth > 0 && info.bmHeight > 0;
  if (ok) {
    int width = Scaled(info.bmWidth);
    int height = Scaled(info.bmHeight);
    HBITMAP scaled = ScaledCopy(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), info.bmWidth,
                                info.bmHeight, width, height);
    if (scaled) {
      if (bitmap_) DeleteObject(bitmap_);
      bitmap_ = scaled;
      width_ = width;
      height_ = height;
    }
    ok = scaled != nullptr;
  }
  picture->Release();
  return ok;
}

void Picture::Draw(HDC dc, int x, int y) const {
  RECT target{x, y, x + width_, y + height_};
  DrawStretched(dc, target);
}

void Picture::DrawStretched(HDC dc, const RECT& target) const {
  if (!bitmap_) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap_);
  int width = target.right - target.left;
  int height = target.bottom - target.top;
  if (width == width_ && height == height_) {
    BitBlt(dc, target.left, target.top, width, height, memory, 0, 0, SRCCOPY);
  } else {
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, target.left, target.top, width, height, memory, 0, 0, width_, height_, SRCCOPY);
  }
  SelectObject(memory, old);
  DeleteDC(memory);
}

}  // namespace anz
