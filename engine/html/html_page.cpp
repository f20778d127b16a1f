/*
 * Builds the text that goes before and after a table to make it a whole page. PageStart puts the
 * title through HtmlText, which walks the bytes and asks Utf8Sequence for each sequence beyond
 * ASCII, then writes it with NumericReference. Nothing is kept between calls, so the caller alone
 * puts PageStart, the table and PageEnd in order.
 */
#include "engine/html/html_page.h"

#include <cstdio>

namespace tesselka {

namespace {

// The length of the UTF-8 sequence that starts at `at`, and its code point; 0 when the bytes there
// are no whole, shortest, valid sequence.
std::size_t Utf8Sequence(std::string_view bytes, std::size_t at, char32_t &point)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to at + length - 1 without a check of its own.
    if (at + length > bytes.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        point = (point << 6) | (byte(at + i) & 0x3Fu);
    }
    // The lead byte alone can't rule these out: E0 80 80 falls below `least`, F4 90 80 80 gives
    // 0x110000, and ED A0 80 gives the surrogate 0xD800.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

std::string NumericReference(char32_t point)
{
    // The longest reference, "&#x10FFFF;", takes 11 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "&#x%X;", static_cast<unsigned>(point));
    return text;
}

} // namespace

std::string HtmlText(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        if (c < 0x80) {
            switch (c) {
            case '&': text += "&amp;"; break;
            case '<': text += "&lt;"; break;
            case '>': text += "&gt;"; break;
            case '"': text += "&quot;"; break;
            case '\'': text += "&#39;"; break;
            default: text += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c); break;
            }
            ++at;
            continue;
        }
        char32_t point = 0;
        const std::size_t length = Utf8Sequence(bytes, at, point);
        if (length == 0) {
            text += NumericReference(0xFFFD);
            // Only one byte is passed over, so a valid character after a broken sequence survives:
            // E2 82 41 gives two U+FFFD and then "A".
            ++at;
        } else {
            text += NumericReference(point);
            at += length;
        }
    }
    return text;
}

std::string PageStart(const PageOptions &page)
{
    std::string body = "body{margin:0";
    // Tests presence, not value, so black (0) is still written.
    if (page.background) {
        const std::uint32_t c = *page.background;
        char color[32];
        // Red is the low byte: 0x00336699 becomes #996633.
        std::snprintf(color, sizeof color, ";background:#%02X%02X%02X", c & 0xFFu, (c >> 8) & 0xFFu,
                      (c >> 16) & 0xFFu);
        body += color;
    }
    body += "}";
    return "<!DOCTYPE html>\r\n"
           "<html>\r\n"
           "<head>\r\n"
           "<meta charset=\"utf-8\">\r\n"
           "<title>"
        + HtmlText(page.title)
        + "</title>\r\n"
          "<style>"
        + body
        + "td{line-height:0;font-size:0}</style>\r\n"
          "</head>\r\n"
          "<body>\r\n";
}

std::string PageEnd()
{
    return "</body>\r\n"
           "</html>\r\n";
}

} // namespace tesselka
