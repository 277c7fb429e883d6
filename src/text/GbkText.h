// Text routines shared by every layer. All text is GBK (code page 936) held
// in std::string. "Case-insensitive" means ASCII letters are folded and every
// other byte must match; a two-byte GBK character (lead byte 0x81..0xFE) is
// always stepped over whole, so its trail byte is never folded nor taken for
// a separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace anz {

using TextList = std::vector<std::string>;

inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Length in bytes of the character starting at pos (1 or 2).
std::size_t CharLengthAt(std::string_view text, std::size_t pos);

// The longest start of `text` of at most `maxBytes` bytes that ends on a
// character boundary: a cut never keeps a lead byte without its trail byte.
std::string_view CutToBytes(std::string_view text, std::size_t maxBytes);

// Whole-text comparison with ASCII letters folded.
bool SameText(std::string_view a, std::string_view b);

// Position of the first case-insensitive occurrence of `what` starting on a
// character boundary at or after `from`; npos when absent. An empty `what`
// is never found.
std::size_t FindText(std::string_view text, std::string_view what, std::size_t from = 0);

// Clears `list`, then fills it with the non-empty pieces of `text` between
// case-insensitive occurrences of `separator`.
void SplitText(std::string_view text, std::string_view separator, TextList& list);

std::string JoinWithBackslash(const TextList& list);

// folder + "\" + relative, with one trailing backslash of folder dropped.
std::string JoinPath(std::string_view folder, std::string_view relative);

// Removes everything from the start of `text` through the end of the first
// case-insensitive `marker`; `text` unchanged when the marker is absent.
std::string CutThrough(std::string_view text, std::string_view marker);

// Replaces every case-insensitive occurrence, left to right; inserted text is
// not searched again.
std::string ReplacePlaceholder(std::string_view text, std::string_view placeholder,
                               std::string_view replacement);

// "4.77MB", "1024.00Byte": two decimals, unit without a blank. The windows
// pass the user's decimal separator (UserDecimalSeparator).
std::string FormatSize(std::int64_t bytes, std::string_view decimalSeparator = ".");

// Last path component after the final backslash (or slash), and the folder
// part before it (without the separator).
std::string FileNameOf(std::string_view path);

// The file name a package gives one of its files: the text after the last
// backslash, slash or drive colon of the builder-side path; empty when that
// text is empty, "." or "..", which no file of a sound package has (joined
// to a folder, such a name would leave it).
std::string PackagedFileName(std::string_view builderPath);
std::string FolderOf(std::string_view path);

// True when the last character of `text` is a backslash of its own (not the
// trail byte of a two-byte character).
bool EndsWithBackslash(std::string_view text);

// ASCII-only case folding of a GBK text (trail bytes untouched).
std::string FoldAscii(std::string_view text);

}  // namespace anz
