/*
 * Runs a table of strings through PrintableText and compares each whole result, covering control
 * characters, backslashes and bytes that are not valid UTF-8.
 */
#include "cli/printable_text.h"

#include <gtest/gtest.h>

namespace tesselka {
namespace {

// A backslash is doubled so that a typed \n in a name cannot be taken for an escaped line feed.
// Malformed UTF-8 is escaped byte by byte: a character cut after e5 86 gives \xe5\x86, and the dot
// behind it stays. The split literals keep the next hex digit out of the \x escape.
TEST(PrintableText, EscapesWhatWouldBreakTheLineAndKeepsTheRest)
{
    // clang-format off
    const struct { const char *name; std::string text; std::string shown; } cases[] = {
        {"plain",              "cat.bmp -> cat.html",         "cat.bmp -> cat.html"},
        {"utf-8 kept",         "写真/ĉielo 🐈.bmp",            "写真/ĉielo 🐈.bmp"},
        {"line feed",          "a\nb.bmp",                    "a\\nb.bmp"},
        {"return and tab",     "a\rb\tc",                     "a\\rb\\tc"},
        {"other controls",     std::string("a\x01\x1b[2J\x7f", 7) + std::string(1, '\0'),
                                                              "a\\x01\\x1b[2J\\x7f\\x00"},
        {"C1 control",         "a\xc2\x9b" "1m",              "a\\xc2\\x9b1m"},
        {"backslash",          "a\\nb",                       "a\\\\nb"},
        {"not utf-8",          "bad\xff\xfe.bmp",             "bad\\xff\\xfe.bmp"},
        {"cut character",      "\xe5\x86.bmp",                "\\xe5\\x86.bmp"},
        {"overlong slash",     "\xc0\xaf",                    "\\xc0\\xaf"},
        {"surrogate",          "\xed\xa0\x80",                "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF",    "\xf4\x90\x80\x80",            "\\xf4\\x90\\x80\\x80"},
        {"lone continuation",  "\x80" "a",                    "\\x80a"},
        {"replacement char",   "\xef\xbf\xbd",                "\xef\xbf\xbd"},
    };
    // clang-format on
    for (const auto &c : cases) {
        // All rows fail at the same line, so the trace tells which one did.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintableText(c.text), c.shown);
    }
}

} // namespace
} // namespace tesselka
