#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesselka {

// What a whole HTML5 document around the table says (tesselka-cli --page).
struct PageOptions
{
    std::string title; // bytes, as a file name has them: escaped when written
    // The page's colour as a Color word 0x00BBGGRR, when the table has transparent cells that show
    // it; none leaves the browser's own.
    std::optional<std::uint32_t> background;
};

// The document's lines before the table, each ended by CR LF: the doctype (standards mode), the
// character set, the title and the style. The style sets the body's margin to 0 and gives every
// cell a line height and font size of 0, so that nothing in a cell (the Netscape filler's table,
// the line box of an empty cell) makes it taller than its HEIGHT: in standards mode a cell's
// content sizes it, which quirks mode, in which a bare table is drawn, does not do.
std::string PageStart(const PageOptions &page);

// The document's lines after the table: the end of the body and of the document.
std::string PageEnd();

// `bytes` as the text of an HTML element in 7-bit ASCII: "&", "<", ">" and the quotation marks
// as character references, every character beyond ASCII as its numeric reference (so that the file
// stays ASCII whatever its charset is taken for), bytes that are not UTF-8 as U+FFFD, and control
// characters as blanks.
std::string HtmlText(std::string_view bytes);

} // namespace tesselka
