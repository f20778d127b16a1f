/*
 * Makes small pictures in memory and turns the results of conversions into text that tests can
 * compare. Each picture maker fills a vector of colour words row by row, directly or through
 * another maker, and hands it to Picture::FromWords. ColSpanText and RowSpanText read the two span
 * planes of a conversion's grid through PlaneText. TableOf runs the table pass by itself on a
 * finished conversion, and TableLines takes what it returns. The functions share no state;
 * RandomPicture advances the caller's generator.
 */
#include "tests/support/test_pictures.h"

#include "engine/context/run_context.h"
#include "engine/html/html_table.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace tesselka::test {

namespace {

// Other letters get a multiple of 0x101010 by their distance from '0', so their low 24 bits
// differ: 'A' is 17 away and gives 0x01141311. The carry into the top byte is harmless, as
// PictureFromRows overwrites that byte.
std::uint32_t LetterColor(char letter)
{
    switch (letter) {
    case 'R':
        return kRed;
    case 'G':
        return kGreen;
    case 'B':
        return kBlue;
    case 'W':
        return kWhite;
    case 'K':
        return kBlack;
    default:
        return 0x101010u * static_cast<std::uint32_t>(letter - '0') + 0x030201u;
    }
}

std::string PlaneText(const Conversion &conversion, bool colSpan)
{
    std::ostringstream out;
    // MaxY() and MaxX() are the last indices and not counts, hence <= in both loops.
    for (int y = 0; y <= conversion.MaxY(); ++y) {
        if (y > 0)
            out << " / ";
        for (int x = 0; x <= conversion.MaxX(); ++x) {
            if (x > 0)
                out << ' ';
            out << (colSpan ? conversion.Grid().ColSpan(x, y) : conversion.Grid().RowSpan(x, y));
        }
    }
    return out.str();
}

} // namespace

Picture PictureFromRows(const std::vector<std::string> &rows)
{
    const int height = static_cast<int>(rows.size());
    // The first row sets the width. All rows must be as long, because the words are appended
    // without padding; no rows give a 0 x 0 picture.
    const int width = height > 0 ? static_cast<int>(rows[0].size()) : 0;
    std::vector<std::uint32_t> words;
    for (const std::string &row : rows) {
        for (char letter : row)
            // The top byte of a colour must be ignored; kTransparent's is kept.
            words.push_back(letter == '.' ? kTransparent : LetterColor(letter) | 0xFF000000u);
    }
    return Picture::FromWords(width, height, std::move(words));
}

Picture PictureFromRows(std::initializer_list<std::string_view> rows)
{
    return PictureFromRows(std::vector<std::string>(rows.begin(), rows.end()));
}

Picture SolidPicture(int width, int height, std::uint32_t color)
{
    return Picture::FromWords(
        width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, color));
}

Picture WithTransparentCorner(const Picture &picture)
{
    const std::uint32_t clear = picture.ColorAt(0, 0);
    const std::uint32_t dark = picture.ColorAt(picture.width - 1, picture.height - 1);
    return PictureOf(picture.width, picture.height, [&](int x, int y) {
        const std::uint32_t color = picture.ColorAt(x, y);
        // The test for `clear` comes first, so a picture of one colour becomes wholly transparent
        // and not black.
        return color == clear ? kTransparent : color == dark ? kBlack : color;
    });
}

Picture PictureOf(int width, int height, const std::function<std::uint32_t(int, int)> &colorAt)
{
    std::vector<std::uint32_t> words;
    words.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            words.push_back(colorAt(x, y));
    }
    return Picture::FromWords(width, height, std::move(words));
}

Picture RandomPicture(std::mt19937 &random, int width, int height, int colors)
{
    std::uniform_int_distribution<int> pick(0, colors - 1);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
    // The + 1 keeps black out, whose 24 bits kTransparent shares: picks 0, 1 and 2 give 0x402010,
    // 0x804020 and 0xC06030. `colors` must be at least 1, or the distribution's range is invalid.
    for (std::uint32_t &w : words)
        w = 0x00402010u * static_cast<std::uint32_t>(pick(random) + 1);
    return Picture::FromWords(width, height, std::move(words));
}

std::string ColSpanText(const Conversion &conversion)
{
    return PlaneText(conversion, true);
}

std::string RowSpanText(const Conversion &conversion)
{
    return PlaneText(conversion, false);
}

std::vector<MergeOptions> MergeOptionCombinations()
{
    std::vector<MergeOptions> cases;
    // Each of the six low bits sets one option: 9 is 1 + 8, so NoColspan and ColspanFirst, named
    // "ColspanFirst_NoColspan".
    for (int bits = 0; bits < 64; ++bits) {
        MergeOptions c;
        ConversionSettings &s = c.settings;
        s.NoColspan = bits & 1;
        s.NoRowspan = bits & 2;
        s.NoBothspan = bits & 4;
        s.ColspanFirst = bits & 8;
        s.ColspanSkipTopLine = bits & 16;
        s.RowspanSkipLeftLine = bits & 32;
        c.name = std::string(s.ColspanFirst ? "ColspanFirst" : "RowspanFirst")
            + (s.NoColspan ? "_NoColspan" : "") + (s.NoRowspan ? "_NoRowspan" : "")
            + (s.NoBothspan ? "_NoBothspan" : "") + (s.ColspanSkipTopLine ? "_SkipTop" : "")
            + (s.RowspanSkipLeftLine ? "_SkipLeft" : "");
        cases.push_back(c);
    }
    return cases;
}

HtmlLines TableOf(const Conversion &conversion, RunHost &host, int threads)
{
    RunContext context(host);
    context.SetThreads(threads, 1, 1);
    HtmlLines lines(conversion.MaxY());
    BuildHtmlTable(conversion.Grid(), conversion.Options().table, lines, context);
    return lines;
}

std::vector<std::string> TableLines(const HtmlLines &lines)
{
    std::vector<std::string> texts;
    for (int i = 0; i < lines.Count(); ++i) {
        if (!lines[i].empty())
            texts.push_back(lines[i]);
    }
    return texts;
}

} // namespace tesselka::test
