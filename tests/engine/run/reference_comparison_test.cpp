#include "engine/output/output_path.h"
#include "engine/run/conversion.h"

#include "reference_conversion.h"
#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tesselka {
namespace {

const char *const kSizeTexts[] = {"1", "2", "0.5", "", "abc", "-3", "0.3333333333333333", "&H10"};

ConversionSettings RandomSettings(std::mt19937 &random)
{
    const auto flag = [&] { return (random() & 1) != 0; };
    const auto size = [&] { return kSizeTexts[random() % std::size(kSizeTexts)]; };
    ConversionSettings s;
    s.NoColspan = random() % 5 == 0;
    s.NoRowspan = random() % 5 == 0;
    s.NoBothspan = random() % 4 == 0;
    s.ColspanFirst = flag();
    s.ColspanSkipTopLine = flag();
    s.RowspanSkipLeftLine = flag();
    s.AddQuotes = flag();
    s.NetscapeFiller = random() % 4 == 0;
    s.NoCellSize = flag();
    s.CapitalLetters = flag();
    s.CellWidth = size();
    s.CellHeight = size();
    s.Border = size();
    s.ColorMerge = random() % 4 == 0 ? "2.5" : "0";
    return s;
}

// The page that the engine writes for `picture` beside s.ImagePath, on `threads` threads of a pixel
// each, so that even small pictures are split.
std::string EnginePage(const Picture &picture, const ConversionSettings &s, int threads = 1)
{
    test::PictureHost host(picture);
    Conversion conversion(host);
    if (threads > 1)
        conversion.SetThreads(threads, 1, 1);
    conversion.RunConversion(s);
    return test::ReadFileBytes(PathFromText(OutputPathFor(s.ImagePath)));
}

// The engine's passes against the plain reference: planes, lines and file bytes must be equal
// for random pictures, sizes and options, so that no optimisation of a pass changes a byte.
TEST(ReferenceComparison, EngineMatchesThePlainConversion)
{
    std::mt19937 random(20261220);
    test::TempFolder folder;
    for (int i = 0; i < 400; ++i) {
        const int w = 1 + static_cast<int>(random() % (i % 10 == 0 ? 300 : 40));
        const int h = 1 + static_cast<int>(random() % (i % 10 == 5 ? 300 : 40));
        const int colors = 1 + static_cast<int>(random() % 4);
        const Picture picture = test::RandomPicture(random, w, h, colors);
        ConversionSettings s = RandomSettings(random);
        s.ImagePath = TextFromPath(folder / "p.bmp");
        SCOPED_TRACE("picture " + std::to_string(i) + ": " + std::to_string(w) + " x "
                     + std::to_string(h));

        const test::ReferenceResult expected = test::ReferenceConversion(picture, s);
        test::PictureHost host(picture);
        Conversion conversion(host);
        conversion.RunConversion(s);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * w + x;
                ASSERT_EQ(conversion.Grid().Color(x, y), expected.color[at]) << x << "," << y;
                ASSERT_EQ(conversion.Grid().ColSpan(x, y), expected.colSpan[at]) << x << "," << y;
                ASSERT_EQ(conversion.Grid().RowSpan(x, y), expected.rowSpan[at]) << x << "," << y;
            }
        }
        ASSERT_EQ(test::ReadFileBytes(folder / "p.html"), expected.file);
        // A conversion streams its table into the file; the table pass on its own keeps the lines.
        const HtmlLines lines = test::TableOf(conversion, host);
        ASSERT_EQ(lines.Count(), std::ssize(expected.lines));
        for (int l = 0; l < lines.Count(); ++l)
            ASSERT_EQ(lines[l], expected.lines[static_cast<std::size_t>(l)]) << "line " << l;

        // The same with threads; some runs have more threads than rows.
        ASSERT_EQ(EnginePage(picture, s, 2 + i % 3 * 15), expected.file) << "with threads";
    }
}

// Long runs: the span limits and wide rows, where the fast passes work in bands and blocks.
TEST(ReferenceComparison, EngineMatchesThePlainConversionOnLongRuns)
{
    // clang-format off
    const struct { int width, height, colors; } cases[] = {
        {2500, 3, 1}, {1001, 2, 1}, {2, 65600, 1}, {300, 120, 2}, {1, 1, 1}, {2100, 12, 2},
        {8193, 3, 2}, {17000, 4, 1}, // more than one band of columns
        {19, 65600, 1}, // columns wider than a block reach the row limit together
    };
    // clang-format on
    std::mt19937 random(7);
    test::TempFolder folder;
    for (const auto &c : cases) {
        for (const bool colspanFirst : {true, false}) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
            const Picture picture = test::RandomPicture(random, c.width, c.height, c.colors);
            ConversionSettings s;
            s.ColspanFirst = colspanFirst;
            s.ImagePath = TextFromPath(folder / "p.bmp");
            EXPECT_EQ(EnginePage(picture, s), test::ReferenceConversion(picture, s).file);
        }
    }
}

// A picture of streaks: mostly the colour on the left or above, so that runs of every length
// start and end at every offset within the blocks of pairs that the passes test at once.
Picture StreakyPicture(std::mt19937 &random, int width, int height)
{
    std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            const int roll = static_cast<int>(random() % 16);
            if (x > 0 && roll < 11)
                words[at] = words[at - 1];
            else if (y > 0 && roll < 14)
                words[at] = words[at - static_cast<std::size_t>(width)];
            else
                words[at] = 0x00402010u * static_cast<std::uint32_t>(1 + random() % 3);
        }
    }
    return Picture::FromWords(width, height, std::move(words));
}

TEST(ReferenceComparison, EngineMatchesThePlainConversionOnStreaks)
{
    std::mt19937 random(1220);
    test::TempFolder folder;
    for (int i = 0; i < 120; ++i) {
        const int w = 1 + static_cast<int>(random() % 90);
        const int h = 1 + static_cast<int>(random() % 90);
        SCOPED_TRACE("picture " + std::to_string(i) + ": " + std::to_string(w) + " x "
                     + std::to_string(h));
        const Picture picture = StreakyPicture(random, w, h);
        ConversionSettings s = RandomSettings(random);
        s.ImagePath = TextFromPath(folder / "p.bmp");
        const std::string expected = test::ReferenceConversion(picture, s).file;
        ASSERT_EQ(EnginePage(picture, s), expected);
        ASSERT_EQ(EnginePage(picture, s, 3), expected) << "with threads";
    }
}

} // namespace
} // namespace tesselka
