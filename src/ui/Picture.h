// A JPEG picture decoded by the system (OleLoadPicture on a memory stream)
// and kept as a bitmap scaled smoothly with the screen DPI.
#pragma once

#include <windows.h>

#include <string>

namespace anz {

class Picture {
 public:
  Picture() = default;
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Loads the file; a missing file, or one that is no readable picture,
  // leaves the picture as it was (empty unless loaded before) and gives false.
  bool LoadFromFile(const std::string& path);
  bool Empty() const { return bitmap_ == nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Draws at its scaled size with the top-left corner at (x, y).
  void Draw(HDC dc, int x, int y) const;
  // Draws stretched over `target`.
  void DrawStretched(HDC dc, const RECT& target) const;

 private:
  HBITMAP bitmap_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace anz
