#include "engine/conversion_error.h"
#include "engine/output/output_path.h"
#include "engine/run/conversion.h"
#include "engine/transparent_color.h"

#include "tests/engine/html/html_readback.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_files.h"
#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tesselka {
namespace {

using test::RecordingHost;
using test::TempFolder;

// A photo-like picture: smooth gradients under noise, so that no two neighbours need share a
// colour and the exact table is far larger than a small budget.
Picture NoisyGradient(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    return test::PictureOf(width, height, [&](int x, int y) {
        const auto channel = [&](int v) {
            return static_cast<std::uint32_t>(std::clamp(v + noise(random), 0, 255));
        };
        return channel(x * 255 / width) | channel(y * 255 / height) << 8
            | channel(128 + (x - y) / 2) << 16;
    });
}

struct Written
{
    std::string file;
    long long cells = 0;
    BudgetOutcome budget;
};

// Converts `picture` with `s` into folder/p.html on `threads` threads of a pixel each.
Written Convert(const TempFolder &folder, const Picture &picture, ConversionSettings s,
                int threads = 1)
{
    test::PictureHost host(picture);
    Conversion conversion(host);
    conversion.SetThreads(threads, 1, 1);
    s.ImagePath = TextFromPath(folder.Path() / "p.bmp");
    conversion.RunConversion(s);
    return {test::ReadFileBytes(folder.Path() / "p.html"), conversion.CellCount(),
            conversion.Budget()};
}

// The text options a budget is tried with, each a way the bytes of a cell change.
std::vector<ConversionSettings> TextOptionSets()
{
    std::vector<ConversionSettings> sets(6);
    sets[1].Compact = true;
    sets[2].AddQuotes = sets[2].NetscapeFiller = true;
    sets[2].CapitalLetters = false;
    sets[3].CellWidth = "3";
    sets[3].CellHeight = "2";
    sets[3].Compact = true;
    sets[4].NoCellSize = true;
    sets[4].Border = "1";
    sets[4].CellSpacing = "12";
    sets[5].Compact = sets[5].AddQuotes = true;
    sets[5].CellWidth = "1.5";
    return sets;
}

// Where the exact table fits, it is what --exact writes, byte for byte, up to the last byte of
// the budget; one byte less and the table becomes lossy, within that byte less.
TEST(BudgetRun, WritesTheExactTableByteForByteWhenItFits)
{
    TempFolder folder;
    std::mt19937 random(77);
    const Picture pictures[]
        = {test::PictureOf(
               60, 40, [](int x, int y) { return x < 20 || y > 30 ? test::kRed : test::kBlue; }),
           test::PictureOf(24, 24,
                           [](int x, int y) {
                               return (x - 12) * (x - 12) + (y - 12) * (y - 12) < 80 ? test::kGreen
                                                                                     : test::kWhite;
                           }),
           test::RandomPicture(random, 17, 9, 3)};
    for (const Picture &picture : pictures) {
        for (ConversionSettings s : TextOptionSets()) {
            SCOPED_TRACE(std::to_string(picture.width) + " x " + std::to_string(picture.height)
                         + (s.Compact ? ", compact" : "") + (s.AddQuotes ? ", quotes" : ""));
            s.Exact = true;
            const Written exact = Convert(folder, picture, s);
            s.Exact = false;
            for (const std::size_t more : {std::size_t{0}, std::size_t{1000}}) {
                s.MaxBytes = std::to_string(exact.file.size() + more);
                const Written fitted = Convert(folder, picture, s);
                EXPECT_EQ(fitted.file, exact.file);
                EXPECT_FALSE(fitted.budget.lossy);
            }
            s.MaxBytes = std::to_string(exact.file.size() - 1);
            try {
                const Written lossy = Convert(folder, picture, s);
                EXPECT_TRUE(lossy.budget.lossy);
                EXPECT_LT(lossy.file.size(), exact.file.size());
            } catch (const ConversionError &e) {
                EXPECT_EQ(e.Kind(), ErrorKind::TableTooLarge); // a picture with no smaller table
            }
        }
    }
}

// A lossy table keeps within its budget and fills at least 98% of it; it reads back as a table
// that draws its rectangles exactly (a cell of one column in every column, of one row in every
// row), as large as the picture, each slot transparent exactly where its pixels are.
TEST(BudgetRun, KeepsWithinTheBudgetAndDrawsItsRectanglesExactly)
{
    TempFolder folder;
    int round = 0;
    for (const int budget : {40000, 60000, 120000}) {
        for (ConversionSettings s : TextOptionSets()) {
            const bool transparent = ++round % 3 == 0;
            Picture picture = NoisyGradient(150, 100, static_cast<unsigned>(round));
            if (transparent)
                picture = test::WithTransparentCorner(picture);
            s.Transparent = transparent;
            s.MaxBytes = std::to_string(budget);
            SCOPED_TRACE("budget " + s.MaxBytes + ", round " + std::to_string(round));
            const Written w = Convert(folder, picture, s);
            ASSERT_TRUE(w.budget.lossy);
            EXPECT_LE(w.file.size(), static_cast<std::size_t>(budget));
            EXPECT_GE(w.file.size(), static_cast<std::size_t>(budget * 0.98));
            EXPECT_GT(w.budget.psnr, 10.0);

            const test::TableText table = test::ParseTableText(w.file, s.Compact);
            const test::RebuiltPicture drawn = test::RebuildPicture(table);
            ASSERT_EQ(static_cast<long long>(drawn.cells.size()), w.cells);
            ASSERT_EQ(picture.width % drawn.width, 0);
            ASSERT_EQ(picture.height % drawn.height, 0);
            EXPECT_EQ(picture.width / drawn.width, w.budget.blockWidth);
            EXPECT_EQ(picture.height / drawn.height, w.budget.blockHeight);
            std::vector<char> column(static_cast<std::size_t>(drawn.width), 0);
            std::vector<char> row(static_cast<std::size_t>(drawn.height), 0);
            for (const test::PlacedCell &cell : drawn.cells) {
                if (cell.colSpan == 1)
                    column[static_cast<std::size_t>(cell.x)] = 1;
                if (cell.rowSpan == 1)
                    row[static_cast<std::size_t>(cell.y)] = 1;
            }
            EXPECT_EQ(std::count(column.begin(), column.end(), 1), drawn.width);
            EXPECT_EQ(std::count(row.begin(), row.end(), 1), drawn.height);
            for (int y = 0; y < picture.height; ++y) {
                for (int x = 0; x < picture.width; ++x) {
                    const bool clear = picture.ColorAt(x, y) == kTransparent;
                    const bool drawnClear
                        = drawn.At(x / w.budget.blockWidth, y / w.budget.blockHeight)
                        == kTransparent;
                    ASSERT_EQ(drawnClear, clear) << x << "," << y;
                }
            }
        }
    }
}

// A budget below the smallest table is refused with the smallest size that fits, and nothing is
// written; that size then converts.
TEST(BudgetRun, RefusesABudgetBelowTheSmallestTableAndNamesTheSmallest)
{
    TempFolder folder;
    const Picture picture = NoisyGradient(90, 60, 5);
    ConversionSettings s;
    s.MaxBytes = "40";
    std::string message;
    try {
        Convert(folder, picture, s);
        FAIL() << "no error";
    } catch (const ConversionError &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::TableTooLarge);
        message = e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "p.html"));
    const std::string prefix = "no table of this picture fits in 40 bytes; the smallest takes ";
    ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
    const std::string smallest
        = message.substr(prefix.size(), message.find(' ', prefix.size()) - prefix.size());
    s.MaxBytes = smallest;
    const Written w = Convert(folder, picture, s);
    EXPECT_LE(w.file.size(), std::stoull(smallest));
    s.MaxBytes = std::to_string(std::stoull(smallest) - 1);
    EXPECT_THROW(Convert(folder, picture, s), ConversionError);
}

// The table is the same on one thread and on many, and the run reports its passes and a
// progress that only moves forward, to 100%.
TEST(BudgetRun, IsTheSameOnAnyThreadsWithItsPassesAndProgress)
{
    TempFolder folder;
    const Picture picture = NoisyGradient(130, 70, 9);
    ConversionSettings s;
    s.MaxBytes = "15KB";
    s.Compact = true;
    const Written one = Convert(folder, picture, s);
    for (const int threads : {2, 17})
        EXPECT_EQ(Convert(folder, picture, s, threads).file, one.file) << threads << " threads";

    RecordingHost host;
    host.picture = picture;
    host.recordYields = false;
    Conversion conversion(host);
    s.ImagePath = TextFromPath(folder.Path() / "p.bmp");
    conversion.RunConversion(s);
    EXPECT_EQ(host.PassesSeen(),
              (std::vector<std::string>{"ReadPixels", "TileBudget", "BuildHtmlTable"}));
    int last = 0;
    for (const std::string &text : host.Texts()) {
        if (text.find('(') == std::string::npos)
            continue; // the panel's first text, before any percent
        const int percent = std::stoi(text.substr(text.find('(') + 1));
        EXPECT_GE(percent, last) << "the progress went back";
        last = percent;
    }
    EXPECT_GE(last, 99); // three passes of 33% each
}

} // namespace
} // namespace tesselka
