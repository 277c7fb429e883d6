// The small window that shows how far the removal is: a caption, the item
// being removed and a progress bar. Real controls (a static text and the
// common controls' progress bar), so that tests and screen readers can read
// them; the font is created with the GB2312 character set.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace anz {

class ProgressWindow {
 public:
  ProgressWindow() = default;
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // Creates and shows the window, centred on the screen (GBK caption).
  bool Create(const std::string& caption);
  // Shows the step about to run; keeps the window responsive.
  void Show(std::size_t done, std::size_t total, const std::string& item);
  HWND Handle() const { return window_; }

 private:
  HWND window_ = nullptr;
  HWND label_ = nullptr;
  HWND bar_ = nullptr;
  HFONT font_ = nullptr;
};

}  // namespace anz
