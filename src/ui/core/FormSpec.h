// Forms as data: each control of a form with its designer name, kind,
// rectangle at 96 DPI, TextId, built-in text and look. One routine of the
// window layer creates any table of these.
#pragma once

#include <cstdint>

namespace anz {

enum class ControlClass {
  Label,        // transparent static text
  LinkLabel,    // a label that is clicked: hand cursor, colour on hover
  Button,
  CheckBox,
  Edit,
  Memo,         // read-only, multi-line, vertical scroll bar
  ProgressBar,
  Bevel,        // the line above the button strip
  CheckList,    // a report-style list with a check box per row and no header
  FolderTree,   // a tree of folders
  ComboList,    // a drop-down list without free text
};

enum class FontStyle : std::uint8_t { Normal, Bold, Title /* bold, height -16 */, Underline };

// How a control follows the bottom edge when its form is laid out in a page
// area lower than the form was designed for: not at all, moved with it, or
// stretched (top and bottom both anchored).
enum class Anchor : std::uint8_t { Top, Bottom, TopBottom };

// Delphi-style colours: 0x00BBGGRR, as COLORREF.
inline constexpr std::uint32_t kDefaultColor = 0xFFFFFFFF;
inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kBlue = 0xFF0000;      // clBlue
inline constexpr std::uint32_t kLinkHover = 0x004080;  // red 128, green 64, blue 0

struct ControlSpec {
  const char* Name;
  ControlClass Class;
  int Left, Top;
  int Width = 0;   // 0: as wide as its text
  int Height = 0;  // 0: as high as its text at that width
  const char* TextId = "";
  const char* Text = "";
  FontStyle Font = FontStyle::Normal;
  std::uint32_t Color = kDefaultColor;
  bool WordWrap = false;
  bool Visible = true;
  Anchor Anchors = Anchor::Top;
};

// The rectangle of a control at 96 DPI in a form designed `designHeight`
// high and shown `actualHeight` high.
struct SpecRect {
  int Left, Top, Width, Height;
};
inline SpecRect LayoutRect(const ControlSpec& row, int designHeight, int actualHeight) {
  int shift = actualHeight - designHeight;
  SpecRect r{row.Left, row.Top, row.Width, row.Height};
  if (row.Anchors == Anchor::Bottom) r.Top += shift;
  if (row.Anchors == Anchor::TopBottom) r.Height += shift;
  return r;
}

}  // namespace anz
