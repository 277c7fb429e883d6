// The agreement and readme view: the system's HTML view where an HTML engine
// is usable, otherwise a read-only rich edit showing RTF as RTF, text as text
// and HTML as its text, so that a document is never shown blank.
#pragma once

#include <windows.h>

#include <string>

namespace anz {

class DocumentView {
 public:
  // Creates nothing yet: the view is made when a document is shown.
  DocumentView(HWND parent, const RECT& bounds) : parent_(parent), bounds_(bounds) {}

  // Shows the file; false when it cannot be read (the view then stays blank).
  bool ShowFile(const std::string& path);
  HWND Handle() const { return view_; }

 private:
  bool ShowInHtmlEngine(const std::string& path);
  void ShowInRichEdit(const std::string& path, const std::string& bytes);

  HWND parent_;
  RECT bounds_;
  HWND view_ = nullptr;
};

// True when the system has an HTML engine that can be hosted (a quick test:
// the HTML document object can be created).
bool HtmlEngineUsable();

}  // namespace anz
