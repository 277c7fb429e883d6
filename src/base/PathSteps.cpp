#include "base/PathSteps.h"

namespace anz {
namespace {

bool IsSeparator(wchar_t c, bool literal) { return c == L'\\' || (!literal && c == L'/'); }

// The name at `at` up to the next separator; `at` moves past that separator.
std::wstring_view NextName(std::wstring_view path, std::size_t& at, bool literal) {
  const std::size_t start = at;
  while (at < path.size() && !IsSeparator(path[at], literal)) ++at;
  const std::wstring_view name = path.substr(start, at - start);
  if (at < path.size()) ++at;
  return name;
}

bool SameLetters(std::wstring_view text, std::wstring_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool IsDrive(std::wstring_view name) {
  return name.size() == 2 && name[1] == L':' &&
         ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'a' && name[0] <= L'z'));
}

bool IsVolume(std::wstring_view name) {
  return name.size() > 8 && SameLetters(name.substr(0, 7), L"volume{") && name.back() == L'}';
}

// "server\share" at `at`, both named; appended to `root` with a backslash
// after each.
bool TakeShare(std::wstring_view path, std::size_t& at, bool literal, std::wstring& root) {
  for (int part = 0; part < 2; ++part) {
    const std::wstring_view name = NextName(path, at, literal);
    if (name.empty()) return false;
    root.append(name);
    root += L'\\';
  }
  return true;
}

}  // namespace

bool SplitPathSteps(std::wstring_view path, PathSteps& steps) {
  steps = PathSteps();
  std::wstring& root = steps.Root;
  std::size_t at = 0;
  const bool prefixed = path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' &&
                        (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\';
  // After "\\?\" every character but "\" is part of a name.
  const bool literal = prefixed && path[2] == L'?';
  if (prefixed) {
    root.assign(path.substr(0, 4));
    at = 4;
    const std::wstring_view first = NextName(path, at, literal);
    if (SameLetters(first, L"unc")) {
      root += L"UNC\\";
      if (!TakeShare(path, at, literal, root)) return false;
    } else if (IsDrive(first) || IsVolume(first)) {
      root.append(first);
      root += L'\\';
    } else {
      return false;
    }
  } else if (path.size() >= 2 && IsSeparator(path[0], false) && IsSeparator(path[1], false)) {
    root = L"\\\\";
    at = 2;
    if (!TakeShare(path, at, false, root)) return false;
  } else if (path.size() >= 3 && IsDrive(path.substr(0, 2)) && IsSeparator(path[2], false)) {
    root.assign(path.substr(0, 2));
    root += L'\\';
    at = 3;
  } else {
    return false;
  }
  while (at < path.size()) {
    const std::wstring_view name = NextName(path, at, literal);
    if (name.empty()) continue;
    if (name == L"." || name == L"..") return false;
    steps.Names.emplace_back(name);
  }
  return true;
}

}  // namespace anz
