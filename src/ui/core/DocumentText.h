// The agreement and readme documents as text, for a view that shows no HTML:
// the kind of a document, its encoding, and HTML reduced to its text.
#pragma once

#include <string>
#include <string_view>

namespace anz {

enum class DocumentKind { Rtf, Html, Text };

// RTF by its "{\rtf" opening; HTML by its name (.htm, .html) or an opening
// tag; anything else is text.
DocumentKind DetectDocumentKind(std::string_view fileName, std::string_view bytes);

// The bytes of a text or HTML document as GBK: a UTF-16 (little-endian) or
// UTF-8 byte-order mark, an HTML charset of UTF-8, or text that is valid
// UTF-8 with characters beyond ASCII is converted; anything else is taken as
// GBK already. A character GBK lacks becomes "?".
std::string DocumentBytesToGbk(std::string_view bytes, DocumentKind kind);

// The text a reader sees in an HTML page (GBK in, GBK out): tags, comments,
// scripts, styles and the head dropped, entities decoded, runs of blanks
// folded, line breaks for <br> and block elements, a blank line between
// paragraphs and headings, "· " before list items, <pre> kept as written.
// Lines end with CR LF.
std::string HtmlToText(std::string_view html);

// A plain text as the view shows it: bare LF or CR line ends become CR LF.
std::string NormalizeLineEnds(std::string_view text);

}  // namespace anz
