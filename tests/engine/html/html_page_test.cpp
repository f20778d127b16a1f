#include "engine/html/html_page.h"
#include "engine/run/page_settings.h"
#include "engine/settings/conversion_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace tesselka {
namespace {

// A title is bytes, as file names are: what reaches the page is 7-bit ASCII that a browser reads
// back as the same characters, whatever charset it assumes, and never markup.
TEST(HtmlText, KeepsMarkupOutAndThePageAscii)
{
    // clang-format off
    const struct { std::string bytes; std::string text; } cases[] = {
        {"land.png",                   "land.png"},
        {"a & b <c> \"d\" 'e'",        "a &amp; b &lt;c&gt; &quot;d&quot; &#39;e&#39;"},
        {"</title><script>",           "&lt;/title&gt;&lt;script&gt;"},
        {"\xC3\xBC" "ber.png",         "&#xFC;ber.png"},                 // two bytes: U+00FC
        {"\xE6\x97\xA5.gif",           "&#x65E5;.gif"},                  // three bytes
        {"\xF0\x9F\x96\xBC",           "&#x1F5BC;"},                     // four bytes
        {"bad\xFF.bmp",                "bad&#xFFFD;.bmp"},               // no UTF-8 lead byte
        {"cut\xC3",                    "cut&#xFFFD;"},                   // a sequence cut short
        {"\xC0\xAF",                   "&#xFFFD;&#xFFFD;"},              // an overlong "/"
        {"\xED\xA0\x80",               "&#xFFFD;&#xFFFD;&#xFFFD;"},      // a surrogate
        {"line\nfeed\ttab\x7F",        "line feed tab "},
        {"",                           ""},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(HtmlText(c.bytes), c.text);
    }
}

TEST(PageStart, IsAStandardsModeDocumentWithItsTitleAndStyle)
{
    EXPECT_EQ(PageStart({"a & b.png", std::nullopt}),
              "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
              "<title>a &amp; b.png</title>\r\n"
              "<style>body{margin:0}td{line-height:0;font-size:0}</style>\r\n"
              "</head>\r\n<body>\r\n");
    // A Color word is 0x00BBGGRR; the page says #RRGGBB.
    EXPECT_NE(PageStart({"t", 0x1E2D3Cu}).find("<style>body{margin:0;background:#3C2D1E}td{"),
              std::string::npos);
    EXPECT_EQ(PageEnd(), "</body>\r\n</html>\r\n");
}

// What a run's settings make of the document: none without Page; the title typed, else the
// picture's file name; the page's colour only where transparent cells show it.
TEST(PageOptionsOf, TakeTheTitleAndThePageColourFromTheSettings)
{
    ConversionSettings s;
    s.ImagePath = "pictures/2026/land.png";
    EXPECT_FALSE(PageOptionsOf(s).has_value());

    s.Page = true;
    std::optional<PageOptions> page = PageOptionsOf(s);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->title, "land.png");
    EXPECT_FALSE(page->background.has_value());

    s.Title = "My land";
    s.Background = "#1E2D3C"; // no page colour without transparent cells
    EXPECT_EQ(PageOptionsOf(s)->title, "My land");
    EXPECT_FALSE(PageOptionsOf(s)->background.has_value());

    s.Transparent = true;
    EXPECT_EQ(PageOptionsOf(s)->background, 0x3C2D1Eu);
    s.Transparent = false;
    s.TransparentColor = "FFFFFF";
    EXPECT_EQ(PageOptionsOf(s)->background, 0x3C2D1Eu);
}

} // namespace
} // namespace tesselka
