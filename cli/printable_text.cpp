/*
 * Walks the text from the front, one character per step, and builds the escaped line in a string
 * of its own. CharacterAt measures and decodes the character at the front, and PrintableText then
 * copies it or writes an escape in its place. A length of 0 sends a single byte to AppendHex
 * instead.
 */
#include "cli/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace tesselka {

namespace {

// The length of the well-formed UTF-8 character at the start of `text` (no overlong form, no
// surrogate, nothing above U+10FFFF), and its code point; 0 when the first byte starts none.
std::size_t CharacterAt(std::string_view text, std::uint32_t &codePoint)
{
    // The cast keeps bytes from 0x80 up positive where char is signed. `text` must not be empty,
    // as byte(0) is read unchecked.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (first < 0x80) {
        codePoint = first;
        return 1;
    } else if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        codePoint = first & 0x1Fu;
        lowest = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        codePoint = first & 0x0Fu;
        lowest = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        codePoint = first & 0x07u;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    // The first byte alone cannot rule these out: E0 80 80 decodes to 0, below 0x800, and ED A0 80
    // to the surrogate 0xD800.
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

void AppendHex(std::string &out, unsigned char byte)
{
    // Backslash, x, two digits and the closing zero.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    out += escape;
}

} // namespace

std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::uint32_t codePoint = 0;
        const std::size_t length = CharacterAt(text, codePoint);
        if (length == 0) {
            AppendHex(out, static_cast<unsigned char>(text[0]));
            // Skips one byte only, so that a good character after a broken one survives: E2 41
            // gives "\xe2A".
            text.remove_prefix(1);
            continue;
        }
        // Doubled, so that a backslash and an n in a name differ from an escaped line feed.
        if (codePoint == '\\') {
            out += "\\\\";
        } else if (codePoint == '\n') {
            out += "\\n";
        } else if (codePoint == '\r') {
            out += "\\r";
        } else if (codePoint == '\t') {
            out += "\\t";
        } else if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) {
            // C0, DEL and C1: a terminal would act on them instead of showing them.
            for (std::size_t i = 0; i < length; ++i)
                AppendHex(out, static_cast<unsigned char>(text[i]));
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

} // namespace tesselka
