/*
 * Checks that the page's path is made from the picture's path as text, in Windows and POSIX
 * spellings, and that a name outside ASCII comes back unchanged from the trip through a path.
 */
#include "engine/output_path.h"

#include <gtest/gtest.h>

namespace tesselka {
namespace {

TEST(OutputPathFor, ReplacesEverythingAfterTheLastDotOfTheFileName)
{
    // clang-format off
    const struct { const char *picture; const char *page; } cases[] = {
        {"C:\\pics\\cat.bmp",   "C:\\pics\\cat.html"},
        {"C:\\pics\\cat.JPEG",  "C:\\pics\\cat.html"},
        {"C:\\pics\\a.b.gif",   "C:\\pics\\a.b.html"},
        {"C:\\a.b\\cat.gif",    "C:\\a.b\\cat.html"},
        {"C:\\pics\\cat.",      "C:\\pics\\cat.html"},
        {"/home/u/cat.jpg",     "/home/u/cat.html"},
        {"/home/u/.hidden",     "/home/u/.html"},
        {"cat.gif",             "cat.html"},
        // no "." in the file name: the extension goes onto the whole path
        {"/home/u/pic",         "/home/u/pic.html"},
        {"/home/u.v/pic",       "/home/u.v/pic.html"},
        {"pic",                 "pic.html"},
        {"/pics.d/",            "/pics.d/.html"},
        {"/pics/写真.bmp",      "/pics/写真.html"},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picture);
        // Only a dot after the last slash counts: "/home/u.v/pic" gets ".html" at its end and is
        // not cut after "/home/u".
        EXPECT_EQ(OutputPathFor(c.picture), c.page);
    }
}

TEST(PathFromText, KeepsNonAsciiNames)
{
    const std::string text = "/tmp/写真 1.bmp";
    // Both directions must agree, or a page would get another name than its picture.
    EXPECT_EQ(TextFromPath(PathFromText(text)), text);
}

} // namespace
} // namespace tesselka
