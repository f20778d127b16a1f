#include "engine/tiling/exact_tiling.h"

#include "tests/support/tiling_observers.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesselka {
namespace {

using test::CountingObserver;
using test::SharingObserver;

// A picture as the tiling sees it: a colour plane, row by row.
struct Plane
{
    int width = 0;
    int height = 0;
    std::vector<std::int32_t> color;
    std::int32_t At(int x, int y) const
    {
        return color[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
                     + static_cast<std::size_t>(x)];
    }
};

Plane RandomPlane(std::mt19937 &random, int width, int height, int colors)
{
    std::uniform_int_distribution<int> pick(0, colors - 1);
    Plane p{width, height, {}};
    p.color.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (auto &c : p.color)
        c = pick(random);
    return p;
}

// A picture of few large rectangles laid over each other: the flat kind, with long runs.
Plane BlocksPlane(std::mt19937 &random, int width, int height, int blocks)
{
    Plane p{width, height, std::vector<std::int32_t>(static_cast<std::size_t>(width) * height, 0)};
    for (int b = 0; b < blocks; ++b) {
        std::uniform_int_distribution<int> x(0, width - 1), y(0, height - 1);
        const int left = x(random), top = y(random);
        const int right = std::min(width, left + 1 + x(random) / 2);
        const int bottom = std::min(height, top + 1 + y(random) / 2);
        for (int yy = top; yy < bottom; ++yy) {
            for (int xx = left; xx < right; ++xx)
                p.color[static_cast<std::size_t>(yy) * width + xx] = 1 + b % 4;
        }
    }
    return p;
}

Plane PlaneFrom(int width, int height, const std::function<int(int, int)> &colorAt)
{
    Plane p{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            p.color.push_back(colorAt(x, y));
    }
    return p;
}

// The fewest rectangles of one colour that tile the picture, found by trying every rectangle at
// the first position not yet covered, with the covered positions as the memo's key. Only for
// pictures of up to 64 pixels.
int BruteForceMinimum(const Plane &p)
{
    const int n = p.width * p.height;
    std::unordered_map<std::uint64_t, int> memo;
    std::function<int(std::uint64_t)> best = [&](std::uint64_t covered) -> int {
        int first = 0;
        while (first < n && (covered >> first & 1u) != 0)
            ++first;
        if (first == n)
            return 0;
        if (const auto at = memo.find(covered); at != memo.end())
            return at->second;
        const int x0 = first % p.width, y0 = first / p.width;
        int result = n + 1;
        int maxRight = p.width - 1;
        for (int y1 = y0; y1 < p.height; ++y1) {
            // The widest rectangle from (x0, y0) that keeps one colour and free positions.
            int x1 = x0;
            for (; x1 <= maxRight; ++x1) {
                const int k = y1 * p.width + x1;
                if ((covered >> k & 1u) != 0 || p.At(x1, y1) != p.At(x0, y0))
                    break;
            }
            maxRight = x1 - 1;
            if (maxRight < x0)
                break;
            for (int right = x0; right <= maxRight; ++right) {
                std::uint64_t with = covered;
                for (int y = y0; y <= y1; ++y) {
                    for (int x = x0; x <= right; ++x)
                        with |= std::uint64_t{1} << (y * p.width + x);
                }
                result = std::min(result, 1 + best(with));
            }
        }
        memo[covered] = result;
        return result;
    };
    return best(0);
}

struct Cell
{
    int x, y, w, h;
    bool operator==(const Cell &) const = default;
};

void PrintTo(const Cell &c, std::ostream *out)
{
    *out << c.w << " x " << c.h << " at " << c.x << "," << c.y;
}

struct Tiled
{
    std::vector<Cell> cells;
    ExactTilingStats stats;
    std::string fault; // empty when the marks are a tiling of the picture by one-colour cells
};

// Tiles the picture and reads the marks back as cells, checking them the way the table writer
// uses them: a position is a cell when neither mark is -1; the cell spans max(mark, 1) columns
// and rows, its top row to the right holds ColSpan -1, every position lies in exactly one cell,
// and every cell has one colour.
Tiled Tile(const Plane &p, const ExactTilingOptions &options, CountingObserver &observer)
{
    const std::size_t n = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    std::vector<std::int32_t> colSpan(n, 0), rowSpan(n, 0);
    Tiled t;
    t.stats = TileExactly(p.color.data(), p.width, p.height, colSpan.data(), rowSpan.data(),
                          observer, options);
    std::ostringstream why;
    if (!observer.inOrder || !observer.finished)
        why << "progress calls out of order; ";
    std::vector<int> cover(n, 0);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * p.width + x;
            const int c = colSpan[at], r = rowSpan[at];
            if (c == 1 || r == 1 || c < -1 || r < -1)
                why << "bad mark " << c << "/" << r << " at " << x << "," << y << "; ";
            if (c < 0 || r < 0)
                continue;
            const Cell cell{x, y, std::max(c, 1), std::max(r, 1)};
            if (x + cell.w > p.width || y + cell.h > p.height) {
                why << "cell at " << x << "," << y << " reaches outside; ";
                continue;
            }
            for (int i = 1; i < cell.w; ++i) {
                if (colSpan[at + static_cast<std::size_t>(i)] != -1)
                    why << "top row of the cell at " << x << "," << y << " not covered; ";
            }
            for (int yy = y; yy < y + cell.h; ++yy) {
                for (int xx = x; xx < x + cell.w; ++xx) {
                    if (p.At(xx, yy) != p.At(x, y))
                        why << "two colours in the cell at " << x << "," << y << "; ";
                    ++cover[static_cast<std::size_t>(yy) * p.width + xx];
                }
            }
            t.cells.push_back(cell);
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (cover[k] != 1)
            why << "position " << k << " covered " << cover[k] << " times; ";
    }
    if (t.stats.cells != static_cast<long long>(t.cells.size()))
        why << "counted " << t.stats.cells << " cells, wrote " << t.cells.size() << "; ";
    t.fault = why.str();
    return t;
}

Tiled Tile(const Plane &p, const ExactTilingOptions &options = {})
{
    CountingObserver observer;
    return Tile(p, options, observer);
}

// Every column holds a cell one column wide and every row a cell one row high; no cell exceeds
// the limits. Returns the first violation, or the empty text.
std::string GuardFault(const Plane &p, const std::vector<Cell> &cells, int maxW, int maxH)
{
    std::vector<char> column(static_cast<std::size_t>(p.width), 0);
    std::vector<char> row(static_cast<std::size_t>(p.height), 0);
    for (const Cell &c : cells) {
        if (c.w > maxW || c.h > maxH)
            return "cell at " + std::to_string(c.x) + "," + std::to_string(c.y) + " too large";
        if (c.w == 1)
            column[static_cast<std::size_t>(c.x)] = 1;
        if (c.h == 1)
            row[static_cast<std::size_t>(c.y)] = 1;
    }
    for (int x = 0; x < p.width; ++x) {
        if (!column[static_cast<std::size_t>(x)])
            return "column " + std::to_string(x) + " has no cell of one column";
    }
    for (int y = 0; y < p.height; ++y) {
        if (!row[static_cast<std::size_t>(y)])
            return "row " + std::to_string(y) + " has no cell of one row";
    }
    return {};
}

std::string Describe(const Plane &p)
{
    std::string text = std::to_string(p.width) + " x " + std::to_string(p.height) + ":";
    for (int y = 0; y < p.height; ++y) {
        text += ' ';
        for (int x = 0; x < p.width; ++x)
            text += static_cast<char>('A' + p.At(x, y) % 26);
    }
    return text;
}

const ExactTilingOptions kPartitionOnly{false, 1000, 65534, 40};

TEST(ExactTiling, PartitionIsTheMinimumOnTinyPictures)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> width(1, 6), height(1, 5), colors(1, 3);
    for (int i = 0; i < 600; ++i) {
        // Two colours most of the time: they make the most concave corners and chords.
        const Plane p = RandomPlane(random, width(random), height(random), i % 3 == 0 ? colors(random) : 2);
        SCOPED_TRACE(Describe(p));
        const Tiled t = Tile(p, kPartitionOnly);
        ASSERT_EQ(t.fault, "");
        ASSERT_EQ(t.stats.cells, BruteForceMinimum(p));
    }
}

TEST(ExactTiling, QuickChoiceStillTilesWithRectangles)
{
    // With no matching rounds allowed, every group of crossing chords takes the quick choice.
    std::mt19937 random(7);
    const ExactTilingOptions quick{false, 1000, 65534, 0};
    for (int i = 0; i < 200; ++i) {
        const Plane p = RandomPlane(random, 6, 5, 2);
        SCOPED_TRACE(Describe(p));
        const Tiled t = Tile(p, quick);
        ASSERT_EQ(t.fault, "");
        ASSERT_GE(t.stats.cells, BruteForceMinimum(p));
    }
}

TEST(ExactTiling, RandomPicturesKeepTheGuardsAndTheLimits)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> size(1, 40), colors(1, 5), limit(2, 9);
    for (int i = 0; i < 400; ++i) {
        const int w = i < 20 ? 1 : size(random), h = i >= 20 && i < 40 ? 1 : size(random);
        const Plane p = i % 2 == 0 ? RandomPlane(random, w, h, colors(random))
                                   : BlocksPlane(random, w, h, 1 + i % 7);
        // Small limits now and then, so that the cuts at the limits meet the guards.
        const ExactTilingOptions options{true, i % 4 == 1 ? limit(random) : 1000,
                                         i % 4 == 3 ? limit(random) : 65534, 40};
        SCOPED_TRACE(Describe(p));
        const Tiled t = Tile(p, options);
        ASSERT_EQ(t.fault, "");
        ASSERT_EQ(GuardFault(p, t.cells, options.maxColSpan, options.maxRowSpan), "");
        // The guards cost at most two cells a column or row.
        const Tiled bare = Tile(p, {false, options.maxColSpan, options.maxRowSpan, 40});
        ASSERT_LE(t.stats.cells, bare.stats.cells + 2LL * (w + h));
    }
}

struct ShapeCase
{
    const char *name;
    Plane plane;
    long long partitionCells; // the minimum, known for the shape; -1 when not checked
};

void PrintTo(const ShapeCase &c, std::ostream *out)
{
    *out << c.name;
}

std::vector<ShapeCase> Shapes()
{
    std::vector<ShapeCase> shapes;
    shapes.push_back({"Checkerboard", PlaneFrom(301, 203, [](int x, int y) { return (x + y) % 2; }),
                      301LL * 203});
    shapes.push_back({"RowStripes", PlaneFrom(2500, 40, [](int, int y) { return y % 2; }),
                      3LL * 40});
    shapes.push_back({"ColumnStripes", PlaneFrom(300, 300, [](int x, int) { return x % 2; }),
                      300});
    shapes.push_back({"OneColour", PlaneFrom(1500, 70, [](int, int) { return 5; }), 2});
    // One region with a hole every third pixel both ways: every hole has four concave corners,
    // and chords run between the holes in both directions and cross everywhere.
    shapes.push_back({"Holes", PlaneFrom(240, 180, [](int x, int y) {
                          return x % 3 == 1 && y % 3 == 1 ? 1 : 0;
                      }),
                      -1});
    // Combs from all four sides: long chords crossing in the middle.
    shapes.push_back({"Combs", PlaneFrom(200, 200, [](int x, int y) {
                          const bool top = y < 60 && x % 4 == 1;
                          const bool left = x < 60 && y % 4 == 1;
                          const bool bottom = y >= 140 && x % 4 == 3;
                          const bool right = x >= 140 && y % 4 == 3;
                          return top || left || bottom || right ? 1 : 0;
                      }),
                      -1});
    shapes.push_back({"Staircase", PlaneFrom(150, 150, [](int x, int y) { return x + y < 150; }),
                      150 + 149});
    shapes.push_back({"OneColumn", PlaneFrom(1, 500, [](int, int y) { return y / 7 % 3; }), -1});
    return shapes;
}

class ExactTilingShape : public testing::TestWithParam<ShapeCase>
{ };

TEST_P(ExactTilingShape, TilesWithGuards)
{
    const ShapeCase &c = GetParam();
    const Tiled t = Tile(c.plane);
    ASSERT_EQ(t.fault, "");
    EXPECT_EQ(GuardFault(c.plane, t.cells, 1000, 65534), "");
    const Tiled bare = Tile(c.plane, kPartitionOnly);
    ASSERT_EQ(bare.fault, "");
    if (c.partitionCells >= 0) {
        EXPECT_EQ(bare.stats.cells, c.partitionCells);
    }
    // The guards never cost more than two cells a column or row.
    EXPECT_LE(t.stats.cells, bare.stats.cells + 2LL * (c.plane.width + c.plane.height));
}

std::string ShapeName(const testing::TestParamInfo<ShapeCase> &shape)
{
    return shape.param.name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ExactTilingShape, testing::ValuesIn(Shapes()), ShapeName);

TEST(ExactTiling, AMatchingStoppedAtItsBoundStillGivesRectangles)
{
    // With no matching round beyond the greedy start, the chords come from a matching that is not
    // yet the largest: still rectangles with their guards, a few cells more.
    std::mt19937 random(5);
    const Plane p = RandomPlane(random, 120, 90, 2);
    const Tiled quick = Tile(p, {true, 1000, 65534, 0});
    ASSERT_EQ(quick.fault, "");
    EXPECT_EQ(GuardFault(p, quick.cells, 1000, 65534), "");
    EXPECT_TRUE(quick.stats.matchingStopped);
    const Tiled full = Tile(p);
    EXPECT_FALSE(full.stats.matchingStopped);
    EXPECT_GT(quick.stats.partitionCells, full.stats.partitionCells);
}

TEST(ExactTiling, ReportsEveryLineOnceInOrder)
{
    std::mt19937 random(3);
    for (const auto &[w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {17, 11}}) {
        const Plane p = RandomPlane(random, w, h, 2);
        const std::size_t n = static_cast<std::size_t>(w) * h;
        std::vector<std::int32_t> colSpan(n, 0), rowSpan(n, 0);
        CountingObserver observer;
        TileExactly(p.color.data(), w, h, colSpan.data(), rowSpan.data(), observer);
        EXPECT_TRUE(observer.inOrder) << w << " x " << h;
        EXPECT_TRUE(observer.finished) << w << " x " << h;
        EXPECT_EQ(observer.previous, 2 * h - 1);
        EXPECT_GE(observer.work, static_cast<long long>(n)) << w << " x " << h;
    }
}

// How the tiling shares its work out changes none of its cells: bands of two or three rows and
// chunks of one or three chords, done at once on threads or last first, give the cells of one
// band and one chunk. The pictures put chords, crossings, groups, cuts and cells across the
// bands' edges: noise, diagonal stripes (a staircase on every row, long chords across many
// bands), holes whose chords all cross (one group over all bands), a cell taller than any band,
// more threads than bands, and pictures of one, two and three rows.
TEST(ExactTiling, SharingTheWorkOutChangesNoCell)
{
    std::mt19937 random(17);
    struct Case
    {
        const char *name;
        Plane plane;
    };
    const Case cases[] = {
        {"Noise2", RandomPlane(random, 37, 29, 2)},
        {"Noise5", RandomPlane(random, 23, 41, 5)},
        {"Diagonals",
         PlaneFrom(61, 47, [](int x, int y) { return (x + y) / 5 % 3 == 0 ? 7 : x / 20; })},
        {"Holes", PlaneFrom(40, 31, [](int x, int y) { return x % 3 == 1 && y % 3 == 1; })},
        {"TallCell",
         PlaneFrom(9, 40, [](int x, int y) { return x == 4 ? 0 : (x + y / 9) % 2 + 1; })},
        {"Blocks", BlocksPlane(random, 50, 44, 12)},
        {"OneRow", RandomPlane(random, 30, 1, 2)},
        {"TwoRows", RandomPlane(random, 30, 2, 2)},
        {"ThreeRows", RandomPlane(random, 30, 3, 3)},
        {"OneColumn", RandomPlane(random, 1, 30, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Tiled one = Tile(c.plane);
        ASSERT_EQ(one.fault, "");
        for (const int rows : {2, 3}) {
            for (const int chords : {1, 3}) {
                for (const bool threads : {false, true}) {
                    SCOPED_TRACE(std::to_string(rows) + " rows a band, " + std::to_string(chords)
                                 + " chords a chunk" + (threads ? ", threads" : ", last first"));
                    ExactTilingOptions options;
                    options.bandPixels = rows * c.plane.width;
                    options.chunkChords = chords;
                    SharingObserver observer(threads);
                    const Tiled shared = Tile(c.plane, options, observer);
                    ASSERT_EQ(shared.fault, "");
                    EXPECT_EQ(shared.cells, one.cells);
                    EXPECT_EQ(shared.stats.chosenChords, one.stats.chosenChords);
                    EXPECT_EQ(shared.stats.partitionCells, one.stats.partitionCells);
                }
            }
        }
    }
}

// What the run's memory check counts for the tiling must hold for every picture, the worst ones
// above all: a dot at every second pixel both ways puts a concave corner at every inner vertex
// and a chord between every two, crossing everywhere; noise, stripes and flat pictures besides.
TEST(ExactTiling, NeverHoldsMoreThanItsMemoryBound)
{
    std::mt19937 random(11);
    struct Case
    {
        const char *name;
        Plane plane;
    };
    const Case cases[] = {
        {"Dots", PlaneFrom(301, 200, [](int x, int y) { return x % 2 == 0 && y % 2 == 0; })},
        {"Holes", PlaneFrom(240, 180, [](int x, int y) { return x % 3 == 1 && y % 3 == 1; })},
        {"Noise2", RandomPlane(random, 300, 200, 2)},
        {"Noise5", RandomPlane(random, 200, 300, 5)},
        {"Checkerboard", PlaneFrom(256, 256, [](int x, int y) { return (x + y) % 2; })},
        {"RowStripes", PlaneFrom(1200, 30, [](int, int y) { return y % 2; })},
        {"Blocks", BlocksPlane(random, 400, 300, 40)},
        {"OneRow", RandomPlane(random, 3000, 1, 2)},
        {"OneColumn", RandomPlane(random, 1, 3000, 2)},
        {"OnePixel", PlaneFrom(1, 1, [](int, int) { return 0; })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Tiled t = Tile(c.plane);
        ASSERT_EQ(t.fault, "");
        EXPECT_GT(t.stats.peakBytes, 0u);
        EXPECT_LE(t.stats.peakBytes, ExactTilingBytes(c.plane.width, c.plane.height));
        // What it asks for as it learns the pixels, with what it takes whatever they are, holds
        // too, and comes close to what it takes where the corners and chords are many.
        const std::uint64_t asked = t.stats.reservedBytes
            + ExactTilingLeastBytes(c.plane.width, c.plane.height);
        EXPECT_GE(asked, t.stats.peakBytes);
        EXPECT_LE(asked, ExactTilingBytes(c.plane.width, c.plane.height));
        if (t.stats.concaveCorners >= 10000) {
            EXPECT_LE(asked, t.stats.peakBytes + t.stats.peakBytes / 2);
        }
        if (std::string(c.name) == "Dots") {
            const long long inner = (c.plane.width - 1LL) * (c.plane.height - 1LL);
            EXPECT_EQ(t.stats.concaveCorners, inner);
            // The bound is the worst case, not a multiple of it.
            EXPECT_GE(t.stats.peakBytes * 2, ExactTilingBytes(c.plane.width, c.plane.height));
        }
    }
}

// Scattered dots on one colour: one region full of holes, whose chords all cross into one group.
Plane DotsPlane(std::mt19937 &random, int width, int height, int percent)
{
    std::uniform_int_distribution<int> hundred(0, 99);
    return PlaneFrom(width, height, [&](int, int) { return hundred(random) < percent ? 1 : 0; });
}


// Options that cut every group of more than a few chords into pieces of a few pixels.
ExactTilingOptions SplitOptions(int chords, int side, bool guards = true)
{
    ExactTilingOptions options;
    options.guards = guards;
    options.splitGroupChords = chords;
    options.splitPieceSide = side;
    return options;
}

// Groups cut into pieces still give the minimum-or-more partition into rectangles of one colour:
// König's choice over the pieces' matchings keeps every two chosen chords apart, across the
// pieces' edges too. Tiny pictures against the brute-force minimum, with pieces of one and two
// pixels and groups of two chords and up cut.
TEST(ExactTiling, GroupsCutIntoPiecesStillTileWithRectangles)
{
    std::mt19937 random(23);
    std::uniform_int_distribution<int> width(2, 6), height(2, 5), side(1, 2);
    long long cut = 0;
    for (int i = 0; i < 400; ++i) {
        const Plane p = RandomPlane(random, width(random), height(random), 2);
        SCOPED_TRACE(Describe(p));
        const Tiled t = Tile(p, SplitOptions(2, side(random), false));
        ASSERT_EQ(t.fault, "");
        ASSERT_GE(t.stats.cells, BruteForceMinimum(p));
        cut += t.stats.splitGroups > 0 ? 1 : 0;
    }
    EXPECT_GT(cut, 20); // many of them had a group cut
}

// On larger pictures of dots, the pieces give the guards and limits, and within 1% of
// the cells of one matching over each whole group (pieces of 40 pixels have many edges; those of
// a real run, 512, cost 0.02 to 0.2%); sharing the work out on threads or last first, in chunks
// of one or three chords, changes no cell.
TEST(ExactTiling, GroupsCutIntoPiecesKeepTheCellsAndTheGuards)
{
    std::mt19937 random(29);
    struct Case
    {
        const char *name;
        Plane plane;
    };
    const Case cases[] = {
        {"Dots3", DotsPlane(random, 160, 120, 3)},
        {"Dots10", DotsPlane(random, 160, 120, 10)},
        {"Dots20", DotsPlane(random, 120, 160, 20)},
        {"Dots40", DotsPlane(random, 150, 100, 40)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Tiled whole = Tile(c.plane);
        ASSERT_EQ(whole.fault, "");
        const ExactTilingOptions options = SplitOptions(40, 40);
        const Tiled cut = Tile(c.plane, options);
        ASSERT_EQ(cut.fault, "");
        EXPECT_GT(cut.stats.splitGroups, 0);
        EXPECT_EQ(GuardFault(c.plane, cut.cells, 1000, 65534), "");
        EXPECT_LE(cut.stats.cells, whole.stats.cells + whole.stats.cells / 100);
        for (const int chords : {1, 3}) {
            for (const bool threads : {false, true}) {
                SCOPED_TRACE(std::to_string(chords) + " chords a chunk"
                             + (threads ? ", threads" : ", last first"));
                ExactTilingOptions shared = options;
                shared.chunkChords = chords;
                shared.bandPixels = 2 * c.plane.width;
                SharingObserver observer(threads);
                const Tiled t = Tile(c.plane, shared, observer);
                ASSERT_EQ(t.fault, "");
                EXPECT_EQ(t.cells, cut.cells);
                EXPECT_EQ(t.stats.splitSteps, cut.stats.splitSteps);
            }
        }
    }
}

// Records the work between each two progress calls.
class SpacingObserver : public CountingObserver
{
public:
    void Work(long long units) override
    {
        CountingObserver::Work(units);
        sinceLine += units;
    }
    void Line(int current, int last) override
    {
        CountingObserver::Line(current, last);
        longest = std::max(longest, sinceLine);
        sinceLine = 0;
    }
    long long sinceLine = 0;
    long long longest = 0; // the most work between two progress calls
};

// A picture of many corners moves its progress through the steps of the chords too, where the
// matchings are: no stretch of its work without a progress call is more than a small part of
// the whole (before, all of the chords' steps came between two calls, and the one group of the
// dots' chords was matched in one stretch). A small one keeps its calls as they were, one per
// row of each sweep.
TEST(ExactTiling, ProgressMovesThroughTheMatchings)
{
    std::mt19937 random(31);
    const Plane dots = DotsPlane(random, 200, 150, 10);
    ExactTilingOptions options = SplitOptions(200, 24);
    options.progressCorners = 1000;
    options.bandPixels = 2 * dots.width;
    options.chunkChords = 64;
    SpacingObserver observer;
    const Tiled cut = Tile(dots, options, observer);
    ASSERT_EQ(cut.fault, "");
    EXPECT_GT(cut.stats.splitGroups, 0);
    EXPECT_LE(observer.longest * 8, observer.work) << observer.lines << " progress calls";
    EXPECT_EQ(observer.previous, 4 * dots.height - 1);
    SpacingObserver small;
    const Tiled t = Tile(dots, {}, small);
    ASSERT_EQ(t.fault, "");
    EXPECT_EQ(small.lines, 2 * dots.height);
}

// One group of crossing chords too small to be cut (the one region of sparse dots) is matched in
// one chunk, in one stretch of work on one thread: the progress moves as that work grows, not
// only once it is done.
TEST(ExactTiling, ProgressMovesThroughOneLargeGroupsMatching)
{
    std::mt19937 random(41);
    const Plane dots = DotsPlane(random, 300, 300, 3);
    ExactTilingOptions options;
    options.progressCorners = 1000;
    SpacingObserver observer;
    const Tiled t = Tile(dots, options, observer);
    ASSERT_EQ(t.fault, "");
    EXPECT_EQ(t.stats.splitGroups, 0);
    EXPECT_LE(observer.longest * 8, observer.work) << observer.lines << " progress calls";
}

// The tiling asks for its memory before it takes it, in portions as it counts its corners and
// chords, and a refusal stops it before the portion is allocated.
class RefusingObserver : public CountingObserver
{
public:
    explicit RefusingObserver(int refuseAt) : m_refuseAt(refuseAt) { }
    void Reserve(std::uint64_t held, std::uint64_t more, std::uint64_t atMost) override
    {
        asked.push_back({held, more});
        EXPECT_GE(atMost, held + more);
        atMosts.push_back(atMost);
        if (static_cast<int>(asked.size()) == m_refuseAt)
            throw std::bad_alloc();
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
    std::vector<std::uint64_t> atMosts;

private:
    int m_refuseAt;
};

TEST(ExactTiling, AsksForItsMemoryBeforeTakingIt)
{
    std::mt19937 random(37);
    const Plane dots = DotsPlane(random, 200, 150, 10);
    RefusingObserver all(0);
    const Tiled t = Tile(dots, SplitOptions(200, 24), all);
    ASSERT_EQ(t.fault, "");
    // The corners, the chords, cutting the groups, the matchings; each asked for on top of the
    // ones before.
    ASSERT_EQ(all.asked.size(), 4u);
    for (std::size_t k = 1; k < all.asked.size(); ++k)
        EXPECT_EQ(all.asked[k].first, all.asked[k - 1].first + all.asked[k - 1].second);
    EXPECT_EQ(t.stats.reservedBytes, all.asked.back().first + all.asked.back().second);
    // Each call's most is enough for all that follows.
    for (const std::uint64_t atMost : all.atMosts)
        EXPECT_GE(atMost, t.stats.reservedBytes);
    for (int refuseAt = 1; refuseAt <= 4; ++refuseAt) {
        SCOPED_TRACE(refuseAt);
        RefusingObserver refusing(refuseAt);
        const std::size_t n = dots.color.size();
        std::vector<std::int32_t> colSpan(n, 0), rowSpan(n, 0);
        EXPECT_THROW(TileExactly(dots.color.data(), dots.width, dots.height, colSpan.data(),
                                 rowSpan.data(), refusing, SplitOptions(200, 24)),
                     std::bad_alloc);
        EXPECT_EQ(refusing.asked.size(), static_cast<std::size_t>(refuseAt));
    }
}

// The heap's bytes in use, sampled at every call of the tiling: what its stages really hold,
// whatever array a stage allocates, counted or not. Pictures small enough that every array
// comes from the heap (see LargeBlockAllocator).
class HeapObserver : public CountingObserver
{
public:
    HeapObserver() : before(InUse()) { }
    void Work(long long units) override
    {
        CountingObserver::Work(units);
        Sample();
    }
    void Line(int current, int last) override
    {
        CountingObserver::Line(current, last);
        Sample();
    }
    void Reserve(std::uint64_t, std::uint64_t, std::uint64_t) override { Sample(); }
    static std::uint64_t InUse()
    {
        const struct mallinfo2 heap = mallinfo2();
        return heap.uordblks + heap.hblkhd;
    }
    void Sample() { most = std::max(most, InUse()); }
    std::uint64_t before = 0;
    std::uint64_t most = 0;
};

// What the run counts for the tiling (what it takes whatever the pixels, and the portions it
// asks for) covers what its stages hold on the heap at every step: a new array that the count
// leaves out shows here. Groups cut into pieces and not, many corners and few.
TEST(ExactTiling, TheMemoryItCountsCoversWhatItHolds)
{
    std::mt19937 random(43);
    struct Case
    {
        const char *name;
        Plane plane;
        ExactTilingOptions options;
    };
    const Case cases[] = {
        {"Lattice", PlaneFrom(301, 200, [](int x, int y) { return x % 2 == 0 && y % 2 == 0; }), {}},
        {"Noise2", RandomPlane(random, 300, 200, 2), {}},
        {"Dots3", DotsPlane(random, 300, 300, 3), {}},
        {"Dots10Cut", DotsPlane(random, 200, 150, 10), SplitOptions(200, 24)},
        {"Dots20Cut", DotsPlane(random, 240, 160, 20), SplitOptions(100, 16)},
        {"Blocks", BlocksPlane(random, 400, 300, 40), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = c.plane.color.size();
        std::vector<std::int32_t> colSpan(n, 0), rowSpan(n, 0);
        HeapObserver observer;
        const ExactTilingStats stats = TileExactly(c.plane.color.data(), c.plane.width,
                                                   c.plane.height, colSpan.data(),
                                                   rowSpan.data(), observer, c.options);
        const std::uint64_t counted
            = stats.reservedBytes + ExactTilingLeastBytes(c.plane.width, c.plane.height);
        const std::uint64_t held = observer.most > observer.before ? observer.most - observer.before : 0;
        EXPECT_LE(held, counted) << stats.concaveCorners << " corners, " << stats.chords
                                 << " chords";
    }
}

// Once the cuts are drawn, the corners, the chords and their tables are given back: the cells
// and the guards, and the table text after the tiling, do not hold them. What is left at the
// end is the tables per row and column.
TEST(ExactTiling, GivesTheChordsBackOnceTheCutsAreDrawn)
{
    class EndObserver final : public HeapObserver
    {
    public:
        void Line(int current, int last) override
        {
            HeapObserver::Line(current, last);
            if (current == last)
                atEnd = InUse();
        }
        std::uint64_t atEnd = 0;
    };
    if (HeapObserver::InUse() == 0)
        GTEST_SKIP() << "the heap's bytes in use are not known here (a sanitizer's allocator)";
    std::mt19937 random(47);
    const Plane planes[] = {
        PlaneFrom(301, 200, [](int x, int y) { return x % 2 == 0 && y % 2 == 0; }),
        DotsPlane(random, 240, 160, 20),
    };
    for (const Plane &plane : planes) {
        const std::size_t n = plane.color.size();
        std::vector<std::int32_t> colSpan(n, 0), rowSpan(n, 0);
        EndObserver observer;
        const ExactTilingStats stats
            = TileExactly(plane.color.data(), plane.width, plane.height, colSpan.data(),
                          rowSpan.data(), observer, SplitOptions(100, 16));
        ASSERT_GT(stats.chords, 1000);
        ASSERT_GT(observer.atEnd, 0u);
        const std::uint64_t held
            = observer.atEnd > observer.before ? observer.atEnd - observer.before : 0;
        EXPECT_LE(held, ExactTilingLeastBytes(plane.width, plane.height))
            << stats.chords << " chords";
    }
}

} // namespace
} // namespace tesselka
