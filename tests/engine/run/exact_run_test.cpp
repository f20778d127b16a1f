#include "engine/conversion_error.h"
#include "engine/output/output_path.h"
#include "engine/run/conversion.h"
#include "engine/span_limits.h"

#include "tests/engine/html/html_readback.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tesselka {
namespace {

using test::PictureOf;
using test::RecordingHost;
using test::TempFolder;

// Pictures of every kind: noise of few colours, flat blocks, one colour, stripes both ways, a run
// past the COLSPAN limit, a single row and a single column.
Picture PictureOfKind(std::mt19937 &random, int kind)
{
    std::uniform_int_distribution<int> size(1, 30), colors(1, 4);
    const int w = size(random), h = size(random);
    switch (kind % 8) {
    case 0:
        return test::RandomPicture(random, w, h, colors(random));
    case 1: {
        std::vector<std::uint32_t> words(static_cast<std::size_t>(w) * h, test::kWhite);
        for (int b = 0; b < 5; ++b) {
            std::uniform_int_distribution<int> x(0, w - 1), y(0, h - 1);
            const int left = x(random), top = y(random), right = x(random), bottom = y(random);
            for (int yy = std::min(top, bottom); yy <= std::max(top, bottom); ++yy) {
                for (int xx = std::min(left, right); xx <= std::max(left, right); ++xx)
                    words[static_cast<std::size_t>(yy) * w + xx] = 0x102030u * (b + 1);
            }
        }
        return Picture::FromWords(w, h, std::move(words));
    }
    case 2:
        return test::SolidPicture(w, h, test::kBlue);
    case 3:
        return PictureOf(w, h, [](int, int y) { return y % 2 ? test::kRed : test::kGreen; });
    case 4:
        return PictureOf(w, h, [](int x, int) { return x % 2 ? test::kRed : test::kGreen; });
    case 5:
        return PictureOf(1500, 3,
                         [](int x, int y) { return y == 1 || x % 3 ? test::kBlue : test::kRed; });
    case 6:
        return test::RandomPicture(random, w, 1, 2);
    default:
        return test::RandomPicture(random, 1, h, 2);
    }
}

// A compact table's sizes: in every column exactly one cell with WIDTH, and it spans that column
// alone; in every row exactly one with HEIGHT, spanning that row alone; each the cell's size.
void ExpectEachColumnAndRowSizedOnce(const test::TableText &table,
                                     const test::RebuiltPicture &drawn, const ConversionSettings &s)
{
    std::vector<int> widths(static_cast<std::size_t>(drawn.width), 0);
    std::vector<int> heights(static_cast<std::size_t>(drawn.height), 0);
    std::size_t at = 0; // the cells in table order, as RebuildPicture placed them
    for (const auto &cellsOfRow : table.rows) {
        for (const test::TableCell &cell : cellsOfRow) {
            const test::PlacedCell &placed = drawn.cells[at++];
            if (cell.width) {
                ASSERT_EQ(placed.colSpan, 1) << "WIDTH on a cell of several columns";
                EXPECT_EQ(*cell.width, std::stod(s.CellWidth));
                ++widths[static_cast<std::size_t>(placed.x)];
            }
            if (cell.height) {
                ASSERT_EQ(placed.rowSpan, 1) << "HEIGHT on a cell of several rows";
                EXPECT_EQ(*cell.height, std::stod(s.CellHeight));
                ++heights[static_cast<std::size_t>(placed.y)];
            }
        }
    }
    for (int x = 0; x < drawn.width; ++x)
        ASSERT_EQ(widths[static_cast<std::size_t>(x)], 1) << "WIDTHs in column " << x;
    for (int y = 0; y < drawn.height; ++y)
        ASSERT_EQ(heights[static_cast<std::size_t>(y)], 1) << "HEIGHTs in row " << y;
}

// Every picture, converted with --exact and a random choice of the text options, reads back
// from its file as the same picture, with a cell of one column in every column, a cell of one
// row in every row, and no span beyond the limits. The pictures after the first 160 have
// transparent pixels, which stay apart from the black ones beside them and from every other
// colour. A compact table (--compact, every third picture or so) has the cell size exactly once
// in every column and row, on a cell that spans only that column or row.
TEST(ExactRun, EveryWrittenTableDrawsThePictureWithItsGuards)
{
    std::mt19937 random(4242);
    std::bernoulli_distribution coin(0.3);
    TempFolder folder;
    for (int i = 0; i < 240; ++i) {
        const bool transparent = i >= 160;
        const Picture picture = transparent ? test::WithTransparentCorner(PictureOfKind(random, i))
                                            : PictureOfKind(random, i);
        SCOPED_TRACE("picture " + std::to_string(i) + ", " + std::to_string(picture.width) + " x "
                     + std::to_string(picture.height));
        ConversionSettings s;
        s.Exact = true;
        s.Transparent = transparent;
        s.ImagePath = TextFromPath(folder / "p.bmp");
        s.AddQuotes = coin(random);
        s.NetscapeFiller = coin(random);
        s.NoCellSize = coin(random);
        s.CapitalLetters = !coin(random);
        s.Compact = coin(random);
        if (coin(random)) {
            s.CellWidth = "3";
            s.CellHeight = "2";
        }
        test::PictureHost host(picture);
        Conversion conversion(host);
        conversion.RunConversion(s);

        const test::TableText table
            = test::ParseTableText(test::ReadFileBytes(folder / "p.html"), s.Compact);
        const test::RebuiltPicture drawn = test::RebuildPicture(table);
        ASSERT_EQ(drawn.width, picture.width);
        ASSERT_EQ(drawn.height, picture.height);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x)
                ASSERT_EQ(drawn.At(x, y), picture.ColorAt(x, y)) << x << "," << y;
        }
        std::vector<char> column(static_cast<std::size_t>(picture.width), 0);
        std::vector<char> row(static_cast<std::size_t>(picture.height), 0);
        for (const test::PlacedCell &cell : drawn.cells) {
            ASSERT_LE(cell.colSpan, kMaxColSpan);
            ASSERT_LE(cell.rowSpan, kMaxRowSpan);
            if (cell.colSpan == 1)
                column[static_cast<std::size_t>(cell.x)] = 1;
            if (cell.rowSpan == 1)
                row[static_cast<std::size_t>(cell.y)] = 1;
        }
        for (int x = 0; x < picture.width; ++x)
            ASSERT_TRUE(column[static_cast<std::size_t>(x)]) << "column " << x << " has no guard";
        for (int y = 0; y < picture.height; ++y)
            ASSERT_TRUE(row[static_cast<std::size_t>(y)]) << "row " << y << " has no guard";
        ASSERT_EQ(conversion.CellCount(), static_cast<long long>(drawn.cells.size()));
        if (s.Compact && !s.NoCellSize) {
            ASSERT_NO_FATAL_FAILURE(ExpectEachColumnAndRowSizedOnce(table, drawn, s));
        }
    }
}

TEST(ExactRun, MovesTheProgressToTheEndAndYieldsOncePerPixelOfItsSweeps)
{
    TempFolder folder;
    RecordingHost host;
    std::mt19937 random(1);
    host.picture = test::RandomPicture(random, 23, 17, 3);
    Conversion conversion(host, 1);
    ConversionSettings s;
    s.Exact = true;
    s.ImagePath = TextFromPath(folder / "p.bmp");
    conversion.RunConversion(s);
    EXPECT_EQ(conversion.PassCount(), 3);
    // Each of the three passes closes its share of a third, as 33 of the hundred.
    EXPECT_EQ(conversion.ProgressBase(), 99);
    std::vector<int> bars;
    bool inPass = false;
    for (const std::string &call : host.calls) {
        if (call.rfind("pass ", 0) == 0)
            inPass = call == "pass TileExact";
        else if (inPass && call.rfind("bar ", 0) == 0)
            bars.push_back(std::stoi(call.substr(4)));
    }
    ASSERT_EQ(bars.size(), 2u * 17);
    EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
    EXPECT_EQ(bars.front(), 33);
    EXPECT_EQ(bars.back(), 66);
    // At least the two sweeps over the rows (the corners, the cells) yield for every pixel.
    EXPECT_GE(host.YieldsPerPass()["TileExact"], 2 * 23 * 17);
}

TEST(ExactRun, StopsWhenTheHostSaysSoAndLeavesNoFile)
{
    TempFolder folder;
    RecordingHost host;
    std::mt19937 random(2);
    host.picture = test::RandomPicture(random, 300, 200, 2);
    bool tiling = false;
    host.onProcessEvents = [&] {
        tiling = tiling || host.PassesSeen().back() == "TileExact";
        return !tiling;
    };
    host.recordYields = false;
    Conversion conversion(host, 64);
    ConversionSettings s;
    s.Exact = true;
    s.ImagePath = TextFromPath(folder / "p.bmp");
    try {
        conversion.RunConversion(s);
        FAIL() << "the conversion went on";
    } catch (const ConversionError &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Cancelled);
    }
    EXPECT_TRUE(tiling);
    EXPECT_FALSE(std::filesystem::exists(folder / "p.html"));
    EXPECT_FALSE(host.panelVisible);
}

// The exact tiling's corners and chords count in the run's memory check once the tiling has
// counted them: a picture whose grid fits but whose tiling does not is refused with a message
// that names --exact and what the run needs, and nothing is written; with that much memory it
// converts. A picture whose grid alone does not fit is refused before anything is allocated,
// also naming --exact; without --exact the message stays the one every picture too large gets.
TEST(ExactRun, RefusesAPictureWhoseTilingDoesNotFitInMemory)
{
    TempFolder folder;
    const std::uint64_t plain = Conversion::RunStateBytes(300, 200);
    const std::uint64_t exact = Conversion::RunStateBytes(300, 200, true);
    EXPECT_GT(exact, plain);
    // What every exact conversion takes, whatever its pixels, is a small part of the grid.
    EXPECT_LT(exact - plain, plain / 4);

    RecordingHost host;
    std::mt19937 random(8);
    host.picture = test::RandomPicture(random, 300, 200, 2);
    host.memory = exact;
    Conversion conversion(host);
    ConversionSettings s;
    s.ImagePath = TextFromPath(folder / "p.bmp");
    conversion.RunConversion(s); // the default passes fit
    ASSERT_TRUE(std::filesystem::exists(folder / "p.html"));
    std::filesystem::remove(folder / "p.html");

    // The refusal names the most the conversion may need as far as the tiling has counted; with
    // that much it converts.
    s.Exact = true;
    Conversion exactRun(host);
    std::uint64_t needed = exact;
    int refusals = 0;
    for (; refusals < 5; ++refusals) {
        host.calls.clear();
        try {
            exactRun.RunConversion(s);
            break;
        } catch (const ConversionError &e) {
            EXPECT_EQ(e.Kind(), ErrorKind::OutOfMemory);
            const std::string message = e.what();
            const std::string start
                = "not enough memory for a 300 x 200 picture with --exact: it needs ";
            ASSERT_EQ(message.substr(0, start.size()), start);
            ASSERT_EQ(message.substr(message.size() - 3), " MB");
            const std::uint64_t more = std::stoull(message.substr(start.size())) << 20;
            EXPECT_GT(more, needed);
            needed = more;
        }
        EXPECT_EQ(host.PassesSeen().back(), "TileExact"); // refused once it had counted
        EXPECT_FALSE(host.panelVisible);
        EXPECT_FALSE(std::filesystem::exists(folder / "p.html"));
        host.memory = needed;
    }
    EXPECT_EQ(refusals, 1);
    // Two-colour noise: a concave corner at half the vertices, a chord at a third.
    EXPECT_GT(needed, exact + 300u * 200u * 8u);
    EXPECT_TRUE(std::filesystem::exists(folder / "p.html"));
    std::filesystem::remove(folder / "p.html");

    struct Refusal
    {
        bool exact;
        const char *message;
    };
    for (const Refusal &r : {Refusal{false, "not enough memory for a 300 x 200 picture"},
                             Refusal{true,
                                     "not enough memory for a 300 x 200 picture with --exact: "
                                     "it needs at least 1 MB"}}) {
        SCOPED_TRACE(r.message);
        host.calls.clear();
        host.memory = plain - 1;
        s.Exact = r.exact;
        Conversion small(host);
        try {
            small.RunConversion(s);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError &e) {
            EXPECT_EQ(e.Kind(), ErrorKind::OutOfMemory);
            EXPECT_STREQ(e.what(), r.message);
        }
        EXPECT_TRUE(host.PassesSeen().empty()); // refused before the first pass
        EXPECT_EQ(small.Grid().Width(), 0);     // nothing was allocated
        EXPECT_FALSE(std::filesystem::exists(folder / "p.html"));
    }
}

} // namespace
} // namespace tesselka
