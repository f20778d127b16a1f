#include "engine/budget/budget_tiling.h"

#include "engine/transparent_color.h"

#include "tests/engine/budget/table_check.h"
#include "tests/support/tiling_observers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

namespace tesselka {
namespace {

using test::CountingObserver;
using test::SharingObserver;
using test::Planes;

struct Tiled
{
    Planes planes; // as the tiling left them
    Planes table;  // the table's grid, from the start of the planes
    BudgetTilingStats stats;
    std::string Check(const Planes &picture, int maxColSpan = kMaxColSpan,
                      int maxRowSpan = kMaxRowSpan) const
    {
        return test::CheckLossyTiling(picture, table, stats.blockWidth, stats.blockHeight,
                                      maxColSpan, maxRowSpan);
    }
};

Tiled Tile(const Planes &picture, const BudgetTilingOptions &options, TilingObserver &observer)
{
    Tiled t{picture, {}, {}};
    t.stats = TileWithinBytes(t.planes.color.data(), picture.width, picture.height,
                              t.planes.colSpan.data(), t.planes.rowSpan.data(), options, observer);
    if (t.stats.fits) {
        t.table = Planes(t.stats.columns, t.stats.rows);
        const auto n = static_cast<std::ptrdiff_t>(t.table.Size());
        std::copy_n(t.planes.color.begin(), n, t.table.color.begin());
        std::copy_n(t.planes.colSpan.begin(), n, t.table.colSpan.begin());
        std::copy_n(t.planes.rowSpan.begin(), n, t.table.rowSpan.begin());
    }
    return t;
}

Tiled Tile(const Planes &picture, const BudgetTilingOptions &options)
{
    CountingObserver observer;
    Tiled t = Tile(picture, options, observer);
    EXPECT_TRUE(observer.inOrder && observer.finished) << "progress lines out of order";
    return t;
}

// A smooth picture: gradients with a few edges, as photos have.
Planes Smooth(std::mt19937 &random, int width, int height)
{
    Planes p(width, height);
    const int cx = static_cast<int>(random() % static_cast<unsigned>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int r = (x * 255) / std::max(1, width - 1);
            const int g = (y * 255) / std::max(1, height - 1);
            const int b = x < cx ? 40 + static_cast<int>(random() % 8) : 200;
            p.color[p.At(x, y)] = r | (g << 8) | (b << 16);
        }
    }
    return p;
}

struct PictureCase
{
    std::string name;
    Planes picture;
};

std::vector<PictureCase> Pictures()
{
    std::mt19937 random(11);
    std::vector<PictureCase> cases;
    cases.push_back({"Noise", test::RandomPicture(random, 37, 23, 1, 200)});
    cases.push_back({"Blocks", test::RandomPicture(random, 41, 30, 6, 9)});
    cases.push_back({"Smooth", Smooth(random, 60, 40)});
    cases.push_back({"TransparentBlocks", test::RandomPicture(random, 33, 29, 5, 7, 0.4)});
    cases.push_back({"TransparentNoise", test::RandomPicture(random, 25, 19, 1, 50, 0.5)});
    cases.push_back({"OneRow", test::RandomPicture(random, 50, 1, 1, 30)});
    cases.push_back({"OneColumn", test::RandomPicture(random, 1, 45, 1, 30)});
    cases.push_back({"Tall", test::RandomPicture(random, 3, 90, 2, 30)});
    // Two rows of noise: every grid of blocks two pixels high is one row of cells, each a column
    // of its own (its guard), so that a grid's table has one size, and a budget between two
    // grids' sizes cannot be filled.
    cases.push_back({"TwoRowsOfNoise", test::RandomPicture(random, 600, 2, 1, 200)});
    return cases;
}

TableOptions Options(int which)
{
    TableOptions o;
    switch (which) {
    case 1:
        o.addQuotes = true;
        o.netscapeFiller = true;
        break;
    case 2:
        o.noCellSize = true;
        o.cellWidth = 3;
        o.cellHeight = 0.5;
        break;
    case 3:
        o.compact = true;
        break;
    case 4:
    case 5:
        o.cellWidth = 0.3;
        o.cellHeight = 12;
        o.border = 2;
        break;
    default:
        break;
    }
    return o;
}

// The smallest table of the grids of single pixels (or of the fixed blocks the options name).
std::uint64_t FinestGridsSmallest(const Planes &picture, BudgetTilingOptions options)
{
    if (options.blockWidth <= 0 || options.blockHeight <= 0)
        options.blockWidth = options.blockHeight = 1;
    options.maxBytes = 0;
    return Tile(picture, options).stats.smallestBytes;
}

// Over pictures of noise, blocks, gradients and transparent pixels, each text option set and
// budgets from the smallest table up to beyond the picture's exact table: the table never takes
// more than the budget, its bytes are counted exactly (the table pass's own count), it takes at
// least 98% of a budget the picture needs more than, and it keeps every rule of a lossy tiling.
TEST(BudgetTiling, KeepsTheBudgetAndEveryRule)
{
    for (const PictureCase &c : Pictures()) {
        SCOPED_TRACE(c.name);
        for (int which = 0; which < 6; ++which) {
            SCOPED_TRACE("options " + std::to_string(which));
            BudgetTilingOptions options;
            options.text = Options(which);
            if (which == 5) {
                // Blocks that do not divide the pictures: the last ones of a row or column short
                // (and none that mixes transparent and opaque pixels, which no table can draw).
                if (c.name.find("Transparent") == 0)
                    continue;
                options.blockWidth = 3;
                options.blockHeight = 2;
            }
            options.maxColSpan = 7; // spans limited, so that the pictures have several
            options.maxRowSpan = 9;
            const TableBytes bytes(options.text, c.picture.width, c.picture.height);
            // What a table of every pixel takes: a budget the picture surely needs more than is
            // well below it.
            std::uint64_t pixels = bytes.Fixed();
            for (std::size_t i = 0; i < c.picture.Size(); ++i)
                pixels += bytes.Cell(1, 1,
                                     c.picture.color[i] == static_cast<std::int32_t>(kTransparent));
            options.maxBytes = 0;
            const std::uint64_t smallest = Tile(c.picture, options).stats.smallestBytes;
            // From the smallest table of the grids that can take any budget (those of the
            // finest blocks; coarser blocks are tried below it, BudgetTiling.TilesCoarserBlocks).
            const std::uint64_t fine = FinestGridsSmallest(c.picture, options);
            for (const double share : {0.0, 0.1, 0.3, 0.6, 1.2}) {
                options.maxBytes = std::max<std::uint64_t>(
                    fine, static_cast<std::uint64_t>(share * static_cast<double>(pixels)));
                SCOPED_TRACE("budget " + std::to_string(options.maxBytes));
                const Tiled t = Tile(c.picture, options);
                ASSERT_TRUE(t.stats.fits);
                EXPECT_LE(smallest, t.stats.bytes);
                EXPECT_EQ(t.Check(c.picture, 7, 9), "");
                EXPECT_LE(t.stats.bytes, options.maxBytes);
                const TableOptions text
                    = BlockText(options.text, t.stats.blockWidth, t.stats.blockHeight);
                const TableBytes table(text, t.stats.columns, t.stats.rows);
                EXPECT_EQ(t.stats.bytes,
                          table.Table(t.table.color.data(), t.table.colSpan.data(),
                                      t.table.rowSpan.data()));
                if (!options.text.compact) {
                    EXPECT_EQ(t.stats.bytes, test::WrittenTableBytes(t.table, text));
                }
                // (Blocks of 3 x 2 leave noise too few slots to take the budget; no grid of two
                // rows of noise can take just any budget.)
                if (share > 0 && share < 0.5 && (c.name == "Noise" || c.name == "TransparentNoise")
                    && which != 5) {
                    EXPECT_GE(t.stats.bytes, options.maxBytes * 98 / 100);
                }
            }
        }
    }
}

// Below the smallest table nothing fits, nothing is written, and the size that would fit is told:
// one byte more fits exactly that table. For an opaque picture that is one cell, the whole
// picture as one block, however fine the grids tried first.
TEST(BudgetTiling, NamesTheSmallestTableWhenNoneFits)
{
    for (const PictureCase &c : Pictures()) {
        SCOPED_TRACE(c.name);
        BudgetTilingOptions options;
        options.maxBytes = 10;
        const Tiled none = Tile(c.picture, options);
        EXPECT_FALSE(none.stats.fits);
        EXPECT_GT(none.stats.smallestBytes, options.maxBytes);
        if (c.name.find("Transparent") != 0) {
            const TableBytes one(BlockText(options.text, c.picture.width, c.picture.height), 1, 1);
            EXPECT_EQ(none.stats.smallestBytes, one.Fixed() + one.Cell(1, 1, false));
        }
        EXPECT_EQ(none.planes.color, c.picture.color);
        EXPECT_EQ(none.planes.colSpan, c.picture.colSpan);

        options.maxBytes = none.stats.smallestBytes - 1;
        EXPECT_FALSE(Tile(c.picture, options).stats.fits);
        options.maxBytes = none.stats.smallestBytes;
        const Tiled least = Tile(c.picture, options);
        ASSERT_TRUE(least.stats.fits);
        EXPECT_EQ(least.stats.bytes, none.stats.smallestBytes);
        EXPECT_EQ(least.Check(c.picture), "");
    }
}

// Budgets below every table of single pixels still get a table, of coarser blocks up to the whole
// picture as one: within the budget, counted exactly, every rule kept.
TEST(BudgetTiling, TilesCoarserBlocks)
{
    for (const PictureCase &c : Pictures()) {
        SCOPED_TRACE(c.name);
        for (int which = 0; which < 5; ++which) {
            SCOPED_TRACE("options " + std::to_string(which));
            BudgetTilingOptions options;
            options.text = Options(which);
            options.maxBytes = 0;
            const std::uint64_t smallest = Tile(c.picture, options).stats.smallestBytes;
            const std::uint64_t fine = FinestGridsSmallest(c.picture, options);
            for (const double share : {0.0, 0.2, 0.5, 0.8, 0.99}) {
                options.maxBytes = smallest
                    + static_cast<std::uint64_t>(share * static_cast<double>(fine - smallest));
                SCOPED_TRACE("budget " + std::to_string(options.maxBytes));
                const Tiled t = Tile(c.picture, options);
                ASSERT_TRUE(t.stats.fits);
                EXPECT_EQ(t.Check(c.picture), "");
                EXPECT_LE(t.stats.bytes, options.maxBytes);
                const TableOptions text
                    = BlockText(options.text, t.stats.blockWidth, t.stats.blockHeight);
                EXPECT_EQ(t.stats.bytes,
                          TableBytes(text, t.stats.columns, t.stats.rows)
                              .Table(t.table.color.data(), t.table.colSpan.data(),
                                     t.table.rowSpan.data()));
            }
        }
    }
}

// The error the tiling reports is that of the planes it wrote, and a picture of a few blocks
// that the budget pays for many times over is drawn exactly.
TEST(BudgetTiling, ReportsItsErrorAndDrawsWhatTheBudgetPaysFor)
{
    std::mt19937 random(3);
    for (int round = 0; round < 6; ++round) {
        const Planes picture = test::RandomPicture(random, 30, 20, 10, 4, round % 2 ? 0.3 : 0);
        BudgetTilingOptions options;
        options.maxBytes = 1 << 30;
        const Tiled t = Tile(picture, options);
        ASSERT_TRUE(t.stats.fits);
        EXPECT_EQ(t.stats.squaredError, 0);
        EXPECT_EQ(t.stats.blockWidth * t.stats.blockHeight, 1);
        EXPECT_EQ(t.table.color, picture.color);

        // Noise with transparent blocks among it.
        Planes noise = test::RandomPicture(random, 60, 40, 1, 100);
        const Planes holes = test::RandomPicture(random, 60, 40, 12, 1, round % 2 ? 0.3 : 0);
        for (std::size_t i = 0; i < noise.Size(); ++i) {
            if (holes.color[i] == static_cast<std::int32_t>(kTransparent))
                noise.color[i] = holes.color[i];
        }
        options.maxBytes = 30000;
        const Tiled lossy = Tile(noise, options);
        ASSERT_TRUE(lossy.stats.fits);
        double error = 0;
        long long opaque = 0;
        // Each pixel drawn in the colour of its slot.
        for (int y = 0; y < noise.height; ++y) {
            for (int x = 0; x < noise.width; ++x) {
                const auto a = static_cast<std::uint32_t>(noise.color[noise.At(x, y)]);
                const auto b = static_cast<std::uint32_t>(lossy.table.color[lossy.table.At(
                    x / lossy.stats.blockWidth, y / lossy.stats.blockHeight)]);
                if (a == kTransparent) {
                    EXPECT_EQ(b, kTransparent);
                    continue;
                }
                ++opaque;
                for (int k = 0; k < 3; ++k) {
                    const int d = static_cast<int>((a >> (8 * k)) & 0xFF)
                        - static_cast<int>((b >> (8 * k)) & 0xFF);
                    error += d * d;
                }
            }
        }
        EXPECT_EQ(lossy.stats.opaquePixels, opaque);
        EXPECT_DOUBLE_EQ(lossy.stats.squaredError, error);
        EXPECT_NEAR(lossy.stats.psnr,
                    10 * std::log10(255.0 * 255 * 3 * static_cast<double>(opaque) / error), 1e-9);
    }
}

// A user can shrink the picture by its blocks and draw that exactly, its colours as they are or
// merged: whenever such a table fits the budget, the tiling draws at least as well. The pictures
// are blocks of a few colours, 2 x 2 pixels each, whose pixels differ from one another but keep
// the block's mean, so that the picture's own exact table is far above the budget.
TEST(BudgetTiling, DrawsAtLeastAsWellAsTheShrunkPictureDrawnExactly)
{
    std::mt19937 random(5);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int columns = 60 + 6 * round; // wide enough for the tiling to try 2 x 2 blocks
        const int rows = 40 + 4 * round;
        const Planes small = test::RandomPicture(random, columns, rows, 3, 5 + round);
        Planes picture(2 * columns, 2 * rows);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const auto c = static_cast<std::uint32_t>(small.color[small.At(x / 2, y / 2)]);
                const int d = round == 0 ? 0 : ((x + y) % 2 ? 3 : -3) * (y % 2 ? 1 : 2);
                std::uint32_t value = 0;
                for (int k = 0; k < 3; ++k) {
                    const int v = std::clamp(static_cast<int>((c >> (8 * k)) & 0xFF), 8, 247) + d;
                    value |= static_cast<std::uint32_t>(v) << (8 * k);
                }
                picture.color[picture.At(x, y)] = static_cast<std::int32_t>(value);
            }
        }
        BudgetTilingOptions options;
        const TableBytes bytes(BlockText(options.text, 2, 2), columns, rows);
        // The shrunk picture: each block its pixels' rounded mean.
        Planes shrunk(columns, rows);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                std::uint32_t value = 0;
                for (int k = 0; k < 3; ++k) {
                    int sum = 0;
                    for (int j = 0; j < 4; ++j) {
                        const auto p = static_cast<std::uint32_t>(
                            picture.color[picture.At(2 * x + j % 2, 2 * y + j / 2)]);
                        sum += static_cast<int>((p >> (8 * k)) & 0xFF);
                    }
                    value |= static_cast<std::uint32_t>((sum + 2) / 4) << (8 * k);
                }
                shrunk.color[shrunk.At(x, y)] = static_cast<std::int32_t>(value);
            }
        }
        // Its exact tables, its colours merged into bands of 2^e; the budget is the first's.
        std::vector<std::pair<std::uint64_t, double>> tables; // bytes, squared error
        for (int e = 0; e <= 3; ++e) {
            Planes merged = shrunk;
            for (auto &c : merged.color) {
                std::uint32_t value = 0;
                for (int k = 0; k < 3; ++k) {
                    const int v
                        = (static_cast<int>(static_cast<std::uint32_t>(c) >> (8 * k)) & 0xFF);
                    const int band = 1 << e;
                    value |= static_cast<std::uint32_t>(e == 0 ? v : v / band * band + band / 2)
                        << (8 * k);
                }
                c = static_cast<std::int32_t>(value);
            }
            CountingObserver none;
            TileExactly(merged.color.data(), columns, rows, merged.colSpan.data(),
                        merged.rowSpan.data(), none);
            double error = 0;
            for (int y = 0; y < picture.height; ++y) {
                for (int x = 0; x < picture.width; ++x) {
                    const auto a = static_cast<std::uint32_t>(picture.color[picture.At(x, y)]);
                    const auto b
                        = static_cast<std::uint32_t>(merged.color[merged.At(x / 2, y / 2)]);
                    for (int k = 0; k < 3; ++k) {
                        const int d = static_cast<int>((a >> (8 * k)) & 0xFF)
                            - static_cast<int>((b >> (8 * k)) & 0xFF);
                        error += d * d;
                    }
                }
            }
            tables.push_back(
                {bytes.Table(merged.color.data(), merged.colSpan.data(), merged.rowSpan.data()),
                 error});
        }
        for (const double share : {1.0, 0.8, 0.6}) {
            options.maxBytes
                = static_cast<std::uint64_t>(share * static_cast<double>(tables[0].first));
            SCOPED_TRACE("budget " + std::to_string(options.maxBytes));
            double best = std::numeric_limits<double>::infinity();
            for (const auto &[size, error] : tables) {
                if (size <= options.maxBytes)
                    best = std::min(best, error);
            }
            const Tiled t = Tile(picture, options);
            ASSERT_TRUE(t.stats.fits);
            EXPECT_EQ(t.Check(picture), "");
            EXPECT_LE(t.stats.bytes, options.maxBytes);
            EXPECT_LE(t.stats.squaredError, best);
        }
    }
}

// Of the grids the tiling tries (single pixels and 2 x 2 blocks on these pictures), it takes the
// one whose table draws the least error among those that fill the budget, counted with the
// colours the cells are drawn in: on a white dithered with 254s, where means of 254.6 and 254.9
// both draw 255, the error of the means themselves misleads (on these three pictures it took
// the 2 x 2 blocks at one of the budgets each, which draw up to 0.8% more error).
TEST(BudgetTiling, TakesTheGridThatDrawsLeast)
{
    for (const unsigned seed : {56u, 59u, 60u}) {
        std::mt19937 random(seed);
        Planes picture(120, 80);
        for (auto &c : picture.color) {
            std::uint32_t value = 0;
            for (int k = 0; k < 3; ++k)
                value |= static_cast<std::uint32_t>(random() % 100 < 50 ? 254 : 255) << (8 * k);
            c = static_cast<std::int32_t>(value);
        }
        for (const std::uint64_t budget : {20000u, 22500u, 25000u}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", budget " + std::to_string(budget));
            BudgetTilingOptions options;
            options.text.noCellSize = true;
            options.maxBytes = budget;
            const Tiled chosen = Tile(picture, options);
            ASSERT_TRUE(chosen.stats.fits);
            double least = std::numeric_limits<double>::infinity();
            double leastFilling = least;
            for (const int side : {1, 2}) {
                options.blockWidth = side;
                options.blockHeight = side;
                const Tiled t = Tile(picture, options);
                if (!t.stats.fits)
                    continue;
                least = std::min(least, t.stats.squaredError);
                if (static_cast<double>(t.stats.bytes) >= 0.98 * static_cast<double>(budget))
                    leastFilling = std::min(leastFilling, t.stats.squaredError);
            }
            EXPECT_EQ(chosen.stats.squaredError, std::isinf(leastFilling) ? least : leastFilling);
        }
    }
}

// A larger budget never draws worse: the error falls as the budget grows.
TEST(BudgetTiling, MoreBytesDrawBetter)
{
    std::mt19937 random(21);
    const Planes picture = Smooth(random, 120, 80);
    BudgetTilingOptions options;
    double previous = std::numeric_limits<double>::infinity();
    for (const std::uint64_t budget : {20000u, 40000u, 80000u, 160000u}) {
        options.maxBytes = budget;
        const Tiled t = Tile(picture, options);
        ASSERT_TRUE(t.stats.fits);
        EXPECT_LT(t.stats.squaredError, previous) << budget;
        previous = t.stats.squaredError;
    }
}

TEST(BudgetTiling, ThreadsChangeNothing)
{
    for (const PictureCase &c : Pictures()) {
        SCOPED_TRACE(c.name);
        BudgetTilingOptions options;
        options.maxBytes = 6000;
        CountingObserver one;
        SharingObserver many;
        const Tiled a = Tile(c.picture, options, one);
        const Tiled b = Tile(c.picture, options, many);
        EXPECT_EQ(a.stats.bytes, b.stats.bytes);
        EXPECT_EQ(a.planes.color, b.planes.color);
        EXPECT_EQ(a.planes.colSpan, b.planes.colSpan);
        EXPECT_EQ(a.planes.rowSpan, b.planes.rowSpan);
    }
}

// What the observer throws stops the tiling and reaches the caller, at every point of its work,
// on this thread alone and with the block sizes shared out over threads.
template<typename Base>
class StoppingObserver : public Base
{
public:
    explicit StoppingObserver(long long at) : m_at(at) { }
    void Work(long long units) override
    {
        Base::Work(units);
        if (Base::work >= m_at)
            throw std::runtime_error("stopped");
    }

private:
    long long m_at;
};

TEST(BudgetTiling, StopsWhenTheObserverThrows)
{
    std::mt19937 random(4);
    const Planes picture = Smooth(random, 80, 50);
    BudgetTilingOptions options;
    options.maxBytes = 30000;
    CountingObserver counting;
    Tile(picture, options, counting);
    for (const long long at : {1LL, counting.work / 3, counting.work - 1}) {
        StoppingObserver<CountingObserver> stopping(at);
        EXPECT_THROW(Tile(picture, options, stopping), std::runtime_error) << at;
        StoppingObserver<SharingObserver> threads(at);
        EXPECT_THROW(Tile(picture, options, threads), std::runtime_error) << at;
    }
}

} // namespace
} // namespace tesselka
