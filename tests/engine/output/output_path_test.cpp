#include "engine/output/output_path.h"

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
        // bytes that are not UTF-8 stay as they are
        {"bad\xff\xfe.bmp",      "bad\xff\xfe.html"},
        {"\xe5\x86.d/p\x80",     "\xe5\x86.d/p\x80.html"},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picture);
        EXPECT_EQ(OutputPathFor(c.picture), c.page);
    }
}

TEST(PathFromText, KeepsNonAsciiNames)
{
    const std::string text = "/tmp/写真 1.bmp";
    EXPECT_EQ(TextFromPath(PathFromText(text)), text);
}

#ifndef _WIN32
// A name is bytes: one that is not UTF-8 reaches the file system as it is, never as U+FFFD,
// which would name another file ("bad\xef\xbf\xbd.bmp").
TEST(PathFromText, KeepsBytesThatAreNotUtf8)
{
    for (const std::string text : {"bad\xff\xfe.bmp", "p\xe5\x86/\xc0\xaf\x80.html", "a\nb\x01"}) {
        SCOPED_TRACE(text);
        const std::filesystem::path path = PathFromText(text);
        EXPECT_EQ(path.native(), text);
        EXPECT_EQ(TextFromPath(path), text);
    }
}
#endif

} // namespace
} // namespace tesselka
