#include "engine/budget/budget_tiling.h"

#include "engine/budget/block_sums.h"

#include <queue>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

// The tiling works in steps, each over rectangles whose sums come from the picture's summed-area
// table in four reads:
//
// 1. Split greedily: from the coarsest partition (the picture in pieces within the span limits,
//    split further until no piece mixes transparent and opaque pixels), the cell whose best split
//    (any column or row, the one that lowers the squared error most) lowers the error most per
//    byte the split adds is split next, until the cells alone take the budget. The order of the
//    splits is kept: the partition after the first k of them is known for every k.
// 2. Mend the guards: every column without a cell one column wide, and then every row without one
//    a row high, takes one from a cell that crosses it, the one where that split is worth most
//    for its bytes at the rate of the splits the budget still pays for. The guards cost a share of
//    the budget that depends on the partition, so the number of greedy splits to keep is found by
//    bisection on the exact bytes of the mended table.
// 3. Fill: the greedy splits go on from the mended partition, each while its bytes still fit.
//    A split never takes a guard away (its pieces keep the cell's width or height), so the table
//    stays drawable exactly.
// 4. Start from the shrunk pictures: the grid's own picture (each block its pixels' mean), its
//    colours as they are or merged into bands, drawn exactly where that table fits, is a
//    partition with guards too; the greedy splits go on from it while they fit, and it is the
//    grid's tiling where it keeps more. A table a user makes by shrinking the picture is then
//    never better than the tiling on that grid.
// 5. Polish and trade, on the two candidates (of all grids) that come first: pairs of neighbours
//    whose union is a rectangle re-split where the union's best split keeps more, the bytes that
//    frees filled; then pairs joined where the join loses less per byte than 8, 4, 2 and 1 times
//    the rate of the split at the budget, and polished again after each. The candidates are weighed
//    by the error of the colours they are drawn in, each component its mean rounded.
//
// The greedy split is top-down tree growing (as CART does) with free split positions and a
// priority queue across the whole picture, which spends the bytes where the error is. The
// alternative, the exact optimum over midpoint splits by a dynamic programme over pairs of
// dyadic intervals, with joins after it, drew the photos 0.1 to 0.2 dB worse than these splits
// before any guard was mended, and needs a table over every dyadic rectangle.

namespace tesselka {

namespace {

using budget::BlockSums;
using budget::Sum;

// A rectangle of the table's grid (in blocks), its pixels' count and its sums.
struct Cell
{
    int x = 0, y = 0, w = 0, h = 0;
    Sum sum;
    std::int64_t area = 0;

    std::int64_t Area() const { return area; }
    std::int64_t Opaque() const { return Area() - sum.transparent; }
    bool Transparent() const { return sum.transparent == Area(); }
    bool Mixed() const { return sum.transparent > 0 && sum.transparent < Area(); }
};

// Drops the cells whose mark is set, keeping the others in their order.
void KeepUnmarked(std::vector<Cell> &cells, const std::vector<char> &marks)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!marks[i])
            cells[kept++] = cells[i];
    }
    cells.resize(kept);
}

// What a cell's colour keeps of the squared error: the error is the sum of the squares minus
// this, so that a split lowers the error by the pieces' scores less the cell's.
double Score(const Sum &s, std::int64_t opaque)
{
    if (opaque <= 0)
        return 0;
    const auto r = static_cast<double>(s.r);
    const auto g = static_cast<double>(s.g);
    const auto b = static_cast<double>(s.b);
    return (r * r + g * g + b * b) / static_cast<double>(opaque);
}

// What the colour the cell is drawn in keeps, each component its pixels' mean rounded to an
// integer m: 2 m sum - n m^2 of the channel's squares (Score less n times the rounding's
// square). Candidates are weighed by it, so that the one taken draws the least error.
double DrawnScore(const Sum &s, std::int64_t opaque)
{
    if (opaque <= 0)
        return 0;
    const std::int64_t sums[3] = {s.r, s.g, s.b};
    double kept = 0;
    for (const std::int64_t sum : sums) {
        const std::int64_t m = (2 * sum + opaque) / (2 * opaque);
        kept += static_cast<double>(m * (2 * sum - opaque * m));
    }
    return kept;
}

// The guards of a partition: how many cells one column wide each column holds, and one row
// high each row, so that a change of cells can be checked to leave every line its guard.
class LineGuards
{
public:
    LineGuards(int columns, int rows, const std::vector<Cell> &cells)
        : m_columns(static_cast<std::size_t>(columns), 0), m_rows(static_cast<std::size_t>(rows), 0)
    {
        for (const Cell &c : cells)
            Count(c, 1);
    }

    // Replaces the cells `gone` by `made` (which cover the same rectangle) when every line that
    // one of `gone` guarded keeps a guard; else changes nothing and returns false.
    bool Replace(std::initializer_list<Cell> gone, std::initializer_list<Cell> made)
    {
        for (const Cell &c : gone)
            Count(c, -1);
        for (const Cell &c : made)
            Count(c, 1);
        bool guarded = true;
        for (const Cell &c : gone) {
            guarded = guarded && (c.w > 1 || m_columns[static_cast<std::size_t>(c.x)] > 0)
                && (c.h > 1 || m_rows[static_cast<std::size_t>(c.y)] > 0);
        }
        if (guarded)
            return true;
        for (const Cell &c : made)
            Count(c, -1);
        for (const Cell &c : gone)
            Count(c, 1);
        return false;
    }

private:
    void Count(const Cell &c, int d)
    {
        if (c.w == 1)
            m_columns[static_cast<std::size_t>(c.x)] += d;
        if (c.h == 1)
            m_rows[static_cast<std::size_t>(c.y)] += d;
    }

    std::vector<int> m_columns;
    std::vector<int> m_rows;
};

// A cell's top left corner as a key, and the cells of a partition by their corners: a cell's
// neighbour to the right (below) whose union with it may be a rectangle starts at its top right
// (bottom left) corner.
std::uint64_t CornerKey(int x, int y)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32)
        | static_cast<std::uint32_t>(y);
}

std::unordered_map<std::uint64_t, int> ByCorner(const std::vector<Cell> &cells)
{
    std::unordered_map<std::uint64_t, int> byCorner;
    byCorner.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        byCorner[CornerKey(cells[i].x, cells[i].y)] = static_cast<int>(i);
    return byCorner;
}

// The table's grid over the picture: blocks of blockWidth x blockHeight pixels, the last ones of
// a row or column cut short where the picture ends. A cell's pixels: its first column and row,
// and the ones after its last.
struct BlockGrid
{
    int width, height, blockWidth, blockHeight;

    int Left(const Cell &c) const { return c.x * blockWidth; }
    int Top(const Cell &c) const { return c.y * blockHeight; }
    int Right(const Cell &c) const { return std::min(width, (c.x + c.w) * blockWidth); }
    int Bottom(const Cell &c) const { return std::min(height, (c.y + c.h) * blockHeight); }
};

// A cell's best split: along columns (the first piece `at` columns wide) or rows.
struct Split
{
    bool possible = false;
    bool columns = true;
    int at = 0;
    double gain = 0;        // the squared error it takes away
    std::int64_t delta = 0; // the bytes it adds
};

// A split worth less than this is checked for a cell of one colour, which no split improves.
constexpr double kTinyGain = 1e-3;

// The greedy splits as they were made: every cell ever made, with the step that made it and the
// step that split it, so that the partition after any number of steps can be listed.
struct Node
{
    Cell cell;
    Split split;
    Split pieces[2]; // the best splits of its split's pieces
    int made = 0;
    int splitAt = std::numeric_limits<int>::max();
};

template<typename T>
class Tiling
{
public:
    Tiling(const std::int32_t *color, const BlockGrid &grid, const BlockSums<T> &sums,
           const TableBytes &bytes, TilingObserver &observer)
        : m_color(color), m_width(grid.width), m_height(grid.height), m_blockWidth(grid.blockWidth),
          m_blockHeight(grid.blockHeight), m_grid(grid), m_columns(bytes.Width()),
          m_rows(bytes.Height()), m_sums(sums), m_bytes(bytes), m_observer(observer)
    { }

    // Whether the grid's blocks are the picture's pixels, and the picture.
    bool OwnPixels() const { return m_blockWidth == 1 && m_blockHeight == 1; }
    const std::int32_t *Picture() const { return m_color; }

    int Left(const Cell &c) const { return m_grid.Left(c); }
    int Top(const Cell &c) const { return m_grid.Top(c); }
    int Right(const Cell &c) const { return m_grid.Right(c); }
    int Bottom(const Cell &c) const { return m_grid.Bottom(c); }

    Cell Make(int x, int y, int w, int h) const
    {
        Cell c{x, y, w, h, m_sums.At(x, y, w, h), 0};
        c.area = static_cast<std::int64_t>(Right(c) - Left(c)) * (Bottom(c) - Top(c));
        return c;
    }

    std::int64_t Cost(const Cell &c) const { return m_bytes.Cell(c.w, c.h, c.Transparent()); }

    std::pair<Cell, Cell> Pieces(const Cell &c, bool columns, int at) const
    {
        Cell first = columns ? Make(c.x, c.y, at, c.h) : Make(c.x, c.y, c.w, at);
        Cell second = columns ? Cell{c.x + at, c.y, c.w - at, c.h, c.sum - first.sum, 0}
                              : Cell{c.x, c.y + at, c.w, c.h - at, c.sum - first.sum, 0};
        second.area = c.area - first.area;
        return {first, second};
    }

    bool OneColour(const Cell &c) const
    {
        const std::int32_t first
            = m_color[static_cast<std::size_t>(Top(c)) * static_cast<std::size_t>(m_width)
                      + static_cast<std::size_t>(Left(c))];
        for (int y = Top(c); y < Bottom(c); ++y) {
            const std::int32_t *row
                = m_color + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
            for (int x = Left(c); x < Right(c); ++x) {
                if (row[x] != first)
                    return false;
            }
        }
        m_observer.Work(c.Area());
        return true;
    }

    // The split of an opaque cell that lowers its error most; none for a cell of one pixel or
    // one colour. A cell of more colours whose every split keeps its mean (a checkerboard) is
    // split in the middle of its longer side, worth nothing by itself but opening the way.
    Split BestSplit(const Cell &c) const
    {
        Split best;
        if ((c.w < 2 && c.h < 2) || c.Transparent())
            return best;
        const double parent = Score(c.sum, c.Area());
        const std::int64_t tall = Bottom(c) - Top(c);
        const std::int64_t wide = Right(c) - Left(c);
        double top = -1;
        for (int i = 1; i < c.w; ++i) {
            const Sum left = m_sums.At(c.x, c.y, i, c.h);
            const std::int64_t area = static_cast<std::int64_t>(i) * m_blockWidth * tall;
            const double g = Score(left, area) + Score(c.sum - left, c.area - area);
            if (g > top) {
                top = g;
                best.columns = true;
                best.at = i;
            }
        }
        for (int i = 1; i < c.h; ++i) {
            const Sum upper = m_sums.At(c.x, c.y, c.w, i);
            const std::int64_t area = static_cast<std::int64_t>(i) * m_blockHeight * wide;
            const double g = Score(upper, area) + Score(c.sum - upper, c.area - area);
            if (g > top) {
                top = g;
                best.columns = false;
                best.at = i;
            }
        }
        m_observer.Work(c.w + c.h);
        best.gain = std::max(0.0, top - parent);
        if (best.gain < kTinyGain) {
            if (OneColour(c))
                return {};
            if (best.gain <= 0) {
                best.columns = c.w >= c.h;
                best.at = (best.columns ? c.w : c.h) / 2;
            }
        }
        best.possible = true;
        const auto [a, b] = Pieces(c, best.columns, best.at);
        best.delta = Cost(a) + Cost(b) - Cost(c);
        return best;
    }

    // A cell that holds transparent and opaque pixels is split where its pieces mix least
    // (the fewer of the two kinds, summed over both pieces), until none mixes.
    void SplitMixed(const Cell &c, std::vector<Cell> &out) const
    {
        if (!c.Mixed()) {
            out.push_back(c);
            return;
        }
        const auto mixed = [](const Sum &s, std::int64_t area) {
            return std::min(s.transparent, area - s.transparent);
        };
        std::int64_t least = std::numeric_limits<std::int64_t>::max();
        bool columns = true;
        int at = 0;
        const std::int64_t tall = Bottom(c) - Top(c);
        const std::int64_t wide = Right(c) - Left(c);
        for (int i = 1; i < c.w; ++i) {
            const Sum left = m_sums.At(c.x, c.y, i, c.h);
            const std::int64_t area = static_cast<std::int64_t>(i) * m_blockWidth * tall;
            const std::int64_t m = mixed(left, area) + mixed(c.sum - left, c.area - area);
            if (m < least) {
                least = m;
                columns = true;
                at = i;
            }
        }
        for (int i = 1; i < c.h; ++i) {
            const Sum upper = m_sums.At(c.x, c.y, c.w, i);
            const std::int64_t area = static_cast<std::int64_t>(i) * m_blockHeight * wide;
            const std::int64_t m = mixed(upper, area) + mixed(c.sum - upper, c.area - area);
            if (m < least) {
                least = m;
                columns = false;
                at = i;
            }
        }
        m_observer.Work(c.w + c.h);
        const auto [a, b] = Pieces(c, columns, at);
        SplitMixed(a, out);
        SplitMixed(b, out);
    }

    // The coarsest partition: the picture in near-equal pieces within the span limits, then
    // split until no piece mixes transparent and opaque pixels.
    std::vector<Cell> Coarsest(int maxColSpan, int maxRowSpan) const
    {
        std::vector<Cell> cells;
        const int across = (m_columns + maxColSpan - 1) / maxColSpan;
        const int down = (m_rows + maxRowSpan - 1) / maxRowSpan;
        for (int j = 0; j < down; ++j) {
            const int y0 = static_cast<int>(static_cast<std::int64_t>(m_rows) * j / down);
            const int y1 = static_cast<int>(static_cast<std::int64_t>(m_rows) * (j + 1) / down);
            for (int i = 0; i < across; ++i) {
                const int x0 = static_cast<int>(static_cast<std::int64_t>(m_columns) * i / across);
                const int x1
                    = static_cast<int>(static_cast<std::int64_t>(m_columns) * (i + 1) / across);
                SplitMixed(Make(x0, y0, x1 - x0, y1 - y0), cells);
            }
        }
        return cells;
    }

    // Gives every line (column when kColumns, else row) without its guard one: a cell that
    // crosses it gives the line a piece of its own, one line thick, at the cell's edge (one cell
    // more) or from its middle (two more). Of the cells that cross the line, the split taken is
    // the one worth most, its error taken away less `rate` times its bytes; with an infinite rate
    // the one of fewest bytes. Lines are mended in order, so a cell that every line needs gives
    // them all for a cell less than its lines. Returns the splits made.
    template<bool kColumns>
    long long MendGuards(std::vector<Cell> &cells, double rate,
                         const std::function<void(double)> &progress) const
    {
        const int count = kColumns ? m_columns : m_rows;
        const auto first = [](const Cell &c) { return kColumns ? c.x : c.y; };
        const auto thick = [](const Cell &c) { return kColumns ? c.w : c.h; };
        // The cells by their first line, for the sweep.
        std::vector<std::vector<int>> starting(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < cells.size(); ++i)
            starting[static_cast<std::size_t>(first(cells[i]))].push_back(static_cast<int>(i));
        std::vector<char> gone(cells.size(), 0);
        std::vector<int> active;
        long long splits = 0;
        const bool fewestBytes = std::isinf(rate);
        for (int k = 0; k < count; ++k) {
            for (int i : starting[static_cast<std::size_t>(k)])
                active.push_back(i);
            bool guarded = false;
            std::size_t kept = 0;
            for (int i : active) {
                const Cell &c = cells[static_cast<std::size_t>(i)];
                if (gone[static_cast<std::size_t>(i)] || first(c) + thick(c) <= k)
                    continue;
                active[kept++] = i;
                guarded = guarded || (first(c) == k && thick(c) == 1);
            }
            active.resize(kept);
            m_observer.Work(static_cast<long long>(kept) + 1);
            if (progress && (k & 63) == 63)
                progress(static_cast<double>(k) / count);
            if (guarded)
                continue;
            int chosen = -1;
            double bestValue = 0;
            std::int64_t bestDelta = 0;
            double bestGain = 0;
            Cell pieces[3];
            int pieceCount = 0;
            for (int i : active) {
                const Cell &c = cells[static_cast<std::size_t>(i)];
                if (thick(c) < 2)
                    continue;
                Cell p[3];
                int n = 0;
                const int offset = k - first(c);
                if (offset > 0) {
                    const auto [a, b] = Pieces(c, kColumns, offset);
                    p[n++] = a;
                    if (thick(b) > 1) {
                        const auto [b1, b2] = Pieces(b, kColumns, 1);
                        p[n++] = b1;
                        p[n++] = b2;
                    } else {
                        p[n++] = b;
                    }
                } else {
                    const auto [a, b] = Pieces(c, kColumns, 1);
                    p[n++] = a;
                    p[n++] = b;
                }
                std::int64_t delta = -Cost(c);
                double gain = -Score(c.sum, c.Opaque());
                for (int j = 0; j < n; ++j) {
                    delta += Cost(p[j]);
                    gain += Score(p[j].sum, p[j].Opaque());
                }
                const double value = fewestBytes ? 0 : gain - rate * static_cast<double>(delta);
                const bool better = chosen < 0
                    || (fewestBytes ? delta < bestDelta || (delta == bestDelta && gain > bestGain)
                                    : value > bestValue);
                if (better) {
                    chosen = i;
                    bestValue = value;
                    bestDelta = delta;
                    bestGain = gain;
                    std::copy(p, p + n, pieces);
                    pieceCount = n;
                }
            }
            // Every line is crossed by a cell; one at least two lines thick, as the line has no
            // guard.
            gone[static_cast<std::size_t>(chosen)] = 1;
            ++splits;
            for (int j = 0; j < pieceCount; ++j) {
                const Cell &p = pieces[j];
                const int index = static_cast<int>(cells.size());
                cells.push_back(p);
                gone.push_back(0);
                if (first(p) + thick(p) > k)
                    active.push_back(index);
            }
        }
        KeepUnmarked(cells, gone);
        return splits;
    }

    // Mends the guards of a partition in both directions; returns the splits made. `progress`,
    // when given, hears of the share done now and then.
    long long Mend(std::vector<Cell> &cells, double rate,
                   const std::function<void(double)> &progress = {}) const
    {
        const auto half = [&](double from) {
            return progress ? std::function<void(double)>(
                       [&progress, from](double done) { progress(from + done / 2); })
                            : std::function<void(double)>();
        };
        const long long columns = MendGuards<true>(cells, rate, half(0));
        return columns + MendGuards<false>(cells, rate, half(0.5));
    }

    // The cells of span marks over the table's grid, as TileExactly writes them.
    std::vector<Cell> FromMarks(const std::int32_t *colSpan, const std::int32_t *rowSpan) const
    {
        std::vector<Cell> cells;
        for (int y = 0; y < m_rows; ++y) {
            const std::size_t row
                = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_columns);
            for (int x = 0; x < m_columns; ++x) {
                const std::size_t p = row + static_cast<std::size_t>(x);
                if (colSpan[p] < 0 || rowSpan[p] < 0)
                    continue;
                cells.push_back(Make(x, y, std::max(1, colSpan[p]), std::max(1, rowSpan[p])));
            }
            m_observer.Work(m_columns);
        }
        return cells;
    }

    std::uint64_t Bytes(const std::vector<Cell> &cells) const
    {
        std::uint64_t total = m_bytes.Fixed();
        for (const Cell &c : cells)
            total += static_cast<std::uint64_t>(Cost(c));
        return total;
    }

    // Greedy splits from `cells`, the best worth per byte first. Each split is made while the
    // bytes of the cells stay within `limit` (a split that does not fit is passed over and the
    // next one tried) and, when `stopAtLimit`, until the first split that reaches the limit,
    // which is still made. Every node is kept, in order.
    struct Greedy
    {
        std::vector<Node> nodes;
        std::vector<double> rates; // rates[s - 1]: the gain per byte of step s's split
        std::uint64_t bytes = 0;   // the table's bytes with the partition's leaves
    };

    Greedy Grow(const std::vector<Cell> &cells, std::uint64_t limit, bool stopAtLimit,
                const std::function<void(double)> &progress) const
    {
        Greedy g;
        g.bytes = Bytes(cells);
        using Entry = std::pair<double, int>; // the gain per byte, and the node's index negated
        std::priority_queue<Entry> queue;
        // A split is taken in the order of what it is worth per byte, by itself or together
        // with the best splits of its two pieces, whichever is more: a cell whose first split
        // takes little but opens the way to good ones (a band across a texture) comes sooner.
        // The pieces' splits are kept for when they are made.
        const auto perByte = [](double gain, std::int64_t delta) {
            return gain / static_cast<double>(std::max<std::int64_t>(1, delta));
        };
        const auto add = [&](const Cell &c, int made, const Split *known) {
            Node n;
            n.cell = c;
            n.made = made;
            n.split = known ? *known : BestSplit(c);
            if (n.split.possible) {
                const auto [a, b] = Pieces(c, n.split.columns, n.split.at);
                n.pieces[0] = BestSplit(a);
                n.pieces[1] = BestSplit(b);
                double gain = n.split.gain;
                std::int64_t delta = n.split.delta;
                for (const Split &p : n.pieces) {
                    if (p.possible) {
                        gain += p.gain;
                        delta += p.delta;
                    }
                }
                const double rate
                    = std::max(perByte(n.split.gain, n.split.delta), perByte(gain, delta));
                queue.emplace(rate, -static_cast<int>(g.nodes.size()));
            }
            g.nodes.push_back(n);
        };
        for (const Cell &c : cells)
            add(c, 0, nullptr);
        int step = 0;
        const std::uint64_t start = g.bytes;
        while (!queue.empty()) {
            if (stopAtLimit && g.bytes >= limit)
                break;
            const int index = -queue.top().second;
            queue.pop();
            const Node node = g.nodes[static_cast<std::size_t>(index)];
            const Split split = node.split;
            const std::uint64_t after
                = g.bytes + static_cast<std::uint64_t>(std::max<std::int64_t>(0, split.delta));
            if (!stopAtLimit && after > limit)
                continue;
            ++step;
            g.nodes[static_cast<std::size_t>(index)].splitAt = step;
            // The rate of the split itself: what the bytes of the guards are weighed against.
            g.rates.push_back(perByte(split.gain, split.delta));
            g.bytes = after;
            const auto [a, b] = Pieces(node.cell, split.columns, split.at);
            add(a, step, &node.pieces[0]);
            add(b, step, &node.pieces[1]);
            if (progress && limit > start && (step & 63) == 0)
                progress(static_cast<double>(g.bytes - start) / static_cast<double>(limit - start));
        }
        return g;
    }

    // Re-splits pairs of neighbouring opaque cells whose union is a rectangle: the union's best
    // split, where it keeps more than the pair, within `limit` bytes, the span limits, and
    // keeping every line's guard. Returns the bytes after.
    std::uint64_t Resplit(std::vector<Cell> &cells, std::uint64_t bytes, std::uint64_t limit,
                          int maxColSpan, int maxRowSpan) const
    {
        LineGuards guards(m_columns, m_rows, cells);
        std::unordered_map<std::uint64_t, int> byCorner = ByCorner(cells);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            for (const bool across : {true, false}) {
                const Cell a = cells[i];
                const auto found
                    = byCorner.find(across ? CornerKey(a.x + a.w, a.y) : CornerKey(a.x, a.y + a.h));
                if (found == byCorner.end())
                    continue;
                const auto j = static_cast<std::size_t>(found->second);
                const Cell b = cells[j];
                if ((across ? b.h != a.h : b.w != a.w) || a.sum.transparent > 0
                    || b.sum.transparent > 0)
                    continue;
                const Cell u = Make(a.x, a.y, across ? a.w + b.w : a.w, across ? a.h : a.h + b.h);
                const Split split = BestSplit(u);
                if (!split.possible)
                    continue;
                const auto [p, q] = Pieces(u, split.columns, split.at);
                if ((p.x == a.x && p.y == a.y && p.w == a.w && p.h == a.h) || p.w > maxColSpan
                    || q.w > maxColSpan || p.h > maxRowSpan || q.h > maxRowSpan)
                    continue;
                const double before = Score(a.sum, a.Opaque()) + Score(b.sum, b.Opaque());
                const double after = Score(p.sum, p.Opaque()) + Score(q.sum, q.Opaque());
                const std::int64_t delta = Cost(p) + Cost(q) - Cost(a) - Cost(b);
                if (after <= before + kTinyGain
                    || static_cast<std::int64_t>(bytes) + delta > static_cast<std::int64_t>(limit))
                    continue;
                if (!guards.Replace({a, b}, {p, q}))
                    continue;
                byCorner.erase(CornerKey(b.x, b.y));
                cells[i] = p;
                cells[j] = q;
                byCorner[CornerKey(p.x, p.y)] = static_cast<int>(i);
                byCorner[CornerKey(q.x, q.y)] = static_cast<int>(j);
                bytes = static_cast<std::uint64_t>(static_cast<std::int64_t>(bytes) + delta);
            }
        }
        return bytes;
    }

    // Joins pairs of neighbouring opaque cells whose union is a rectangle where the error it adds
    // is less than `rate` times the bytes it saves, least error per byte first, keeping the span
    // limits and every line's guard. Returns the bytes after.
    std::uint64_t Join(std::vector<Cell> &cells, std::uint64_t bytes, double rate, int maxColSpan,
                       int maxRowSpan) const
    {
        LineGuards guards(m_columns, m_rows, cells);
        const std::unordered_map<std::uint64_t, int> byCorner = ByCorner(cells);
        struct Pair
        {
            double perByte;
            int a, b;
        };
        std::vector<Pair> pairs;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            for (const bool across : {true, false}) {
                const Cell &a = cells[i];
                const auto found
                    = byCorner.find(across ? CornerKey(a.x + a.w, a.y) : CornerKey(a.x, a.y + a.h));
                if (found == byCorner.end())
                    continue;
                const Cell &b = cells[static_cast<std::size_t>(found->second)];
                if ((across ? b.h != a.h : b.w != a.w) || a.sum.transparent > 0
                    || b.sum.transparent > 0
                    || (across ? a.w + b.w > maxColSpan : a.h + b.h > maxRowSpan))
                    continue;
                const Cell u = Make(a.x, a.y, across ? a.w + b.w : a.w, across ? a.h : a.h + b.h);
                const double lost = Score(a.sum, a.Opaque()) + Score(b.sum, b.Opaque())
                    - Score(u.sum, u.Opaque());
                const std::int64_t saved = Cost(a) + Cost(b) - Cost(u);
                if (saved > 0 && lost < rate * static_cast<double>(saved)) {
                    pairs.push_back(
                        {lost / static_cast<double>(saved), static_cast<int>(i), found->second});
                }
            }
        }
        std::sort(pairs.begin(), pairs.end(), [](const Pair &x, const Pair &y) {
            return std::tie(x.perByte, x.a, x.b) < std::tie(y.perByte, y.a, y.b);
        });
        // A cell joined once is not joined again in this pass: its pairs were weighed without it.
        std::vector<char> used(cells.size(), 0);
        std::vector<char> removed(cells.size(), 0);
        for (const Pair &pair : pairs) {
            const auto ia = static_cast<std::size_t>(pair.a);
            const auto ib = static_cast<std::size_t>(pair.b);
            if (used[ia] || used[ib])
                continue;
            const Cell a = cells[ia];
            const Cell b = cells[ib];
            const Cell u = Make(a.x, a.y, b.x + b.w - a.x, b.y + b.h - a.y);
            if (!guards.Replace({a, b}, {u}))
                continue;
            bytes -= static_cast<std::uint64_t>(Cost(a) + Cost(b) - Cost(u));
            cells[ia] = u;
            used[ia] = used[ib] = 1;
            removed[ib] = 1;
        }
        KeepUnmarked(cells, removed);
        return bytes;
    }

    // Re-splits the pairs of neighbours twice (a pair's new pieces make new pairs), then makes
    // the greedy splits that the bytes it frees pay for. Returns the bytes after.
    std::uint64_t Polish(std::vector<Cell> &cells, std::uint64_t bytes, std::uint64_t limit,
                         int maxColSpan, int maxRowSpan) const
    {
        for (int pass = 0; pass < 2; ++pass)
            bytes = Resplit(cells, bytes, limit, maxColSpan, maxRowSpan);
        const Greedy filled = Grow(cells, limit, false, {});
        cells = Leaves(filled, std::numeric_limits<int>::max() - 1);
        return filled.bytes;
    }

    // Trades joins for splits: the pairs of neighbours whose join loses less than a rate per
    // byte it saves joined, and the partition polished again; at 8, 4, 2 and 1 times `rate`,
    // each round kept where it keeps more; `progress` hears of the share done after each. Returns
    // the bytes after.
    std::uint64_t Trade(std::vector<Cell> &cells, std::uint64_t bytes, std::uint64_t limit,
                        double rate, int maxColSpan, int maxRowSpan,
                        const std::function<void(double)> &progress) const
    {
        const auto kept = [](const std::vector<Cell> &all) {
            double total = 0;
            for (const Cell &c : all)
                total += DrawnScore(c.sum, c.Opaque());
            return total;
        };
        double best = kept(cells);
        int round = 0;
        for (const double factor : {8.0, 4.0, 2.0, 1.0}) {
            progress(round++ / 4.0);
            if (rate <= 0)
                break;
            std::vector<Cell> traded = cells;
            std::uint64_t after = Join(traded, bytes, factor * rate, maxColSpan, maxRowSpan);
            after = Polish(traded, after, limit, maxColSpan, maxRowSpan);
            const double score = kept(traded);
            if (score <= best)
                continue;
            best = score;
            cells = std::move(traded);
            bytes = after;
        }
        return bytes;
    }

    // The partition after the first `steps` splits of a greedy run.
    static std::vector<Cell> Leaves(const Greedy &g, int steps)
    {
        std::vector<Cell> cells;
        for (const Node &n : g.nodes) {
            if (n.made <= steps && n.splitAt > steps)
                cells.push_back(n.cell);
        }
        return cells;
    }

private:
    const std::int32_t *m_color;
    int m_width;
    int m_height;
    int m_blockWidth;
    int m_blockHeight;
    BlockGrid m_grid;
    int m_columns;
    int m_rows;
    const BlockSums<T> &m_sums;
    const TableBytes &m_bytes;
    TilingObserver &m_observer;
};

// What a tiling on another thread tells: its work, added to a counter that the observer's thread
// hands on; its lines, nothing. Stops the tiling once `stop` is set.
class CountingObserver final : public TilingObserver
{
public:
    CountingObserver(std::atomic<long long> &done, const std::atomic<bool> &stop)
        : m_done(done), m_stop(stop)
    { }
    void Work(long long units) override
    {
        m_done.fetch_add(units, std::memory_order_relaxed);
        if (m_stop.load(std::memory_order_relaxed))
            throw Stopped{};
    }
    void Line(int, int) override { }

    struct Stopped
    { };

private:
    std::atomic<long long> &m_done;
    const std::atomic<bool> &m_stop;
};

// The observer of a tiling run inside another: its work goes on to the outer observer, its lines
// do not (the outer tiling moves the progress over its own steps).
class WorkObserver final : public TilingObserver
{
public:
    explicit WorkObserver(TilingObserver &inner) : m_inner(inner) { }
    void Work(long long units) override { m_inner.Work(units); }
    void Line(int, int) override { }

private:
    TilingObserver &m_inner;
};

// Moves the progress over the tiling's steps as one sweep of the rows: each step its share.
class Progress
{
public:
    Progress(TilingObserver &observer, int height) : m_observer(observer), m_last(height - 1) { }

    // The share `done` (0 to 1) of the steps from `from` to `to` of the whole.
    void At(double from, double to, double done)
    {
        const double share = from + (to - from) * std::clamp(done, 0.0, 1.0);
        const int line = std::min(m_last - 1, static_cast<int>(share * m_last));
        while (m_line < line)
            m_observer.Line(++m_line, m_last);
    }
    void End() { m_observer.Line(m_last, m_last); }

private:
    TilingObserver &m_observer;
    int m_last;
    int m_line = -1;
};

// The squared error of the cells' colours (their pixels' rounded means) against the picture, and
// the cells' colours, in the cells' order.
double CellColors(const BlockGrid &grid, const std::vector<Cell> &cells, const std::int32_t *color,
                  std::vector<std::int32_t> &colors, TilingObserver &observer)
{
    const auto stride = static_cast<std::size_t>(grid.width);
    double total = 0;
    colors.clear();
    for (const Cell &c : cells) {
        const std::int64_t opaque = c.Opaque();
        std::int32_t value = static_cast<std::int32_t>(kTransparent);
        int mean[3] = {0, 0, 0};
        if (opaque > 0) {
            const std::int64_t sums[3] = {c.sum.r, c.sum.g, c.sum.b};
            for (int k = 0; k < 3; ++k)
                mean[k] = static_cast<int>((2 * sums[k] + opaque) / (2 * opaque));
            value = mean[0] | (mean[1] << 8) | (mean[2] << 16);
        }
        std::int64_t error = 0;
        for (int y = grid.Top(c); y < grid.Bottom(c); ++y) {
            const std::int32_t *row = color + static_cast<std::size_t>(y) * stride;
            for (int x = grid.Left(c); x < grid.Right(c); ++x) {
                const auto pixel = static_cast<std::uint32_t>(row[x]);
                if (pixel == kTransparent)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const int d = static_cast<int>((pixel >> (8 * k)) & 0xFF) - mean[k];
                    error += d * d;
                }
            }
        }
        total += static_cast<double>(error);
        colors.push_back(value);
        observer.Work(c.Area());
    }
    return total;
}

// Writes the cells into the table's grid, `columns` slots a row: each slot its cell's colour,
// each cell's marks as TileExactly writes them.
void WriteCells(const std::vector<Cell> &cells, const std::vector<std::int32_t> &colors,
                int columns, std::int32_t *color, std::int32_t *colSpan, std::int32_t *rowSpan,
                TilingObserver &observer)
{
    const auto stride = static_cast<std::size_t>(columns);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell &c = cells[i];
        for (int y = c.y; y < c.y + c.h; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * stride;
            for (int x = c.x; x < c.x + c.w; ++x) {
                const std::size_t p = row + static_cast<std::size_t>(x);
                color[p] = colors[i];
                // The rest of the top row covered from the left, the other rows from above.
                colSpan[p] = y == c.y && x != c.x ? -1 : 0;
                rowSpan[p] = y == c.y ? 0 : -1;
            }
        }
        const std::size_t head
            = static_cast<std::size_t>(c.y) * stride + static_cast<std::size_t>(c.x);
        colSpan[head] = c.w >= 2 ? c.w : 0;
        rowSpan[head] = c.h >= 2 ? c.h : 0;
        observer.Work(static_cast<long long>(c.w) * c.h);
    }
}

// One block size's tiling: the cells, or none when its smallest table does not fit.
struct Candidate
{
    int blockWidth = 1;
    int blockHeight = 1;
    bool fits = false;
    std::uint64_t smallestBytes = 0;
    std::uint64_t bytes = 0;
    long long guardSplits = 0;
    double kept = 0; // the cells' DrawnScores: the drawn error is the pixels' squares less this
    double rate = 0; // the rate of the greedy split at the budget, for the joins of step 5
    std::vector<Cell> cells;
    std::uint64_t peakBytes = 0;
};

// Whether a partition of the columns x rows grid `color` into rectangles of one colour can have
// at most `most` cells: a corner of a region where it turns outwards is a corner of one of its
// rectangles, and a rectangle has four. Stops counting once they are too many.
bool FewCells(const std::int32_t *color, int columns, int rows, std::uint64_t most)
{
    std::uint64_t corners = 0;
    const auto stride = static_cast<std::ptrdiff_t>(columns);
    for (int y = 0; y < rows; ++y) {
        const std::int32_t *row = color + y * stride;
        const std::int32_t *above = y > 0 ? row - stride : nullptr;
        const std::int32_t *below = y + 1 < rows ? row + stride : nullptr;
        for (int x = 0; x < columns; ++x) {
            const std::int32_t c = row[x];
            const bool left = x == 0 || row[x - 1] != c;
            const bool right = x + 1 == columns || row[x + 1] != c;
            const bool up = !above || above[x] != c;
            const bool down = !below || below[x] != c;
            corners += static_cast<unsigned>(left && up) + static_cast<unsigned>(right && up)
                + static_cast<unsigned>(left && down) + static_cast<unsigned>(right && down);
        }
        if ((corners + 3) / 4 > most)
            return false;
    }
    return true;
}

// The grids whose exact tables SeedExact tries: at most this many slots, so that the exact
// tiling's arrays stay small beside the picture's.
constexpr std::uint64_t kMostSeedSlots = std::uint64_t{1} << 20;

// What a user gets by shrinking the picture: the grid's own picture (each block its pixels'
// rounded mean) drawn exactly, as it is and with its colours merged into bands of 2^e, each
// component moved to its band's centre. Each of those whose exact table fits the budget is a
// partition with guards, from which the greedy splits go on while they fit (its cells take
// their pixels' means); the one that keeps most replaces the candidate when it keeps more. So the
// tiling is never below such a table, and on a picture of few colours starts from its shapes.
template<typename T>
void SeedExact(const Tiling<T> &tiling, const TableBytes &bytes, std::uint64_t maxBytes,
               int maxColSpan, int maxRowSpan, TilingObserver &observer,
               const std::function<void(double)> &progress, Candidate &result)
{
    const int columns = bytes.Width();
    const int rows = bytes.Height();
    const std::size_t slots = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    if (slots > kMostSeedSlots)
        return;
    std::vector<std::int32_t> own(slots);
    if (tiling.OwnPixels()) {
        // Blocks of one pixel: the grid's picture is the picture.
        std::copy_n(tiling.Picture(), slots, own.begin());
        observer.Work(static_cast<long long>(slots));
    }
    for (int y = 0; y < rows && !tiling.OwnPixels(); ++y) {
        for (int x = 0; x < columns; ++x) {
            const Cell b = tiling.Make(x, y, 1, 1);
            std::int32_t value = static_cast<std::int32_t>(kTransparent);
            const std::int64_t opaque = b.Opaque();
            if (opaque > 0) {
                const std::int64_t sums[3] = {b.sum.r, b.sum.g, b.sum.b};
                value = 0;
                for (int k = 0; k < 3; ++k)
                    value |= static_cast<std::int32_t>((2 * sums[k] + opaque) / (2 * opaque))
                        << (8 * k);
            }
            own[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns)
                + static_cast<std::size_t>(x)]
                = value;
        }
        observer.Work(columns);
    }
    const std::uint64_t leastCell = std::min(bytes.Cell(1, 1, false), bytes.Cell(1, 1, true));
    std::vector<std::int32_t> merged(slots);
    std::vector<std::int32_t> colSpan;
    std::vector<std::int32_t> rowSpan;
    WorkObserver work(observer);
    ExactTilingOptions exact;
    exact.maxColSpan = maxColSpan;
    exact.maxRowSpan = maxRowSpan;
    // The colours merged into bands of 2^e; whether the fewest cells of their table fit.
    const auto merge = [&](int e) {
        const int band = 1 << e;
        std::int32_t centre[256];
        for (int c = 0; c < 256; ++c)
            centre[c] = e == 0 ? c : std::min(255, c / band * band + band / 2);
        for (std::size_t i = 0; i < slots; ++i) {
            const std::int32_t c = own[i];
            merged[i] = c == static_cast<std::int32_t>(kTransparent)
                ? c
                : centre[c & 0xFF] | centre[(c >> 8) & 0xFF] << 8 | centre[(c >> 16) & 0xFF] << 16;
        }
        observer.Work(static_cast<long long>(slots));
        return bytes.Fixed() <= maxBytes
            && FewCells(merged.data(), columns, rows, (maxBytes - bytes.Fixed()) / leastCell);
    };
    // Colours in one band of 2^e are in one band of 2^(e+1): the wider the bands, the fewer the
    // corners, so the narrowest bands whose cells may fit are found by bisection.
    if (!merge(7))
        return;
    int low = -1;
    int high = 7;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        (merge(middle) ? high : low) = middle;
    }
    progress(0.2);
    for (int e = high; e <= 7; ++e) {
        merge(e);
        colSpan.assign(slots, 0);
        rowSpan.assign(slots, 0);
        try {
            TileExactly(merged.data(), columns, rows, colSpan.data(), rowSpan.data(), work, exact);
        } catch (const std::bad_alloc &) {
            continue;
        }
        if (bytes.Table(merged.data(), colSpan.data(), rowSpan.data()) > maxBytes)
            continue;
        const std::vector<Cell> seed = tiling.FromMarks(colSpan.data(), rowSpan.data());
        const auto filled
            = tiling.Grow(seed, maxBytes, false, [&](double done) { progress(0.5 + 0.5 * done); });
        std::vector<Cell> cells = Tiling<T>::Leaves(filled, std::numeric_limits<int>::max() - 1);
        const std::uint64_t polished = filled.bytes;
        double kept = 0;
        for (const Cell &c : cells)
            kept += DrawnScore(c.sum, c.Opaque());
        if (kept > result.kept) {
            result.kept = kept;
            result.cells = std::move(cells);
            result.bytes = polished;
            result.guardSplits = 0;
        }
        break;
    }
}

template<typename T>
Candidate TileBlocks(const std::int32_t *color, int width, int height, int blockWidth,
                     int blockHeight, const BudgetTilingOptions &options, TilingObserver &observer,
                     bool transparent, Progress &progress, double from, double to,
                     std::uint64_t smallestSoFar)
{
    Candidate result;
    result.blockWidth = blockWidth;
    result.blockHeight = blockHeight;
    const int columns = (width + blockWidth - 1) / blockWidth;
    const int rows = (height + blockHeight - 1) / blockHeight;
    const TableBytes bytes(BlockText(options.text, blockWidth, blockHeight), columns, rows);
    // No table of this grid is smaller than its fixed part and a cell for every line but one:
    // a grid whose table cannot fit, nor be smaller than one already made, is not tiled.
    const std::uint64_t least = bytes.Fixed()
        + static_cast<std::uint64_t>(columns + rows - 1)
            * std::min(bytes.Cell(1, 1, false), bytes.Cell(1, 1, true));
    result.smallestBytes = std::numeric_limits<std::uint64_t>::max();
    if (least > options.maxBytes && least >= smallestSoFar)
        return result;
    const BlockSums<T> sums(color, width, height, blockWidth, blockHeight, transparent, observer);
    const auto at = [&](double share) { progress.At(from, to, share); };
    at(0.1);
    const Tiling<T> tiling(color, BlockGrid{width, height, blockWidth, blockHeight}, sums, bytes,
                           observer);
    // A block of transparent and opaque pixels would be a cell of both: such a grid is none.
    if (transparent && (blockWidth > 1 || blockHeight > 1)) {
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                if (tiling.Make(x, y, 1, 1).Mixed())
                    return result;
            }
            observer.Work(columns);
        }
    }
    const int maxColSpan = std::clamp(options.maxColSpan, 1, kMaxColSpan);
    const int maxRowSpan = std::clamp(options.maxRowSpan, 1, kMaxRowSpan);

    const std::vector<Cell> coarsest = tiling.Coarsest(maxColSpan, maxRowSpan);
    std::vector<Cell> smallest = coarsest;
    // (Every row of a grid of single columns crosses every column's cell: the progress moves on
    // as the rows are mended.)
    const long long smallestSplits = tiling.Mend(smallest, std::numeric_limits<double>::infinity(),
                                                 [&](double done) { at(0.1 + 0.1 * done); });
    // Its neighbours joined wherever every line keeps its guard, until none is left to join: the
    // joins after the fill may otherwise make a table smaller than the one named as smallest.
    const double anyLoss = std::numeric_limits<double>::infinity();
    result.smallestBytes = tiling.Bytes(smallest);
    for (std::uint64_t before = result.smallestBytes + 1; result.smallestBytes < before;) {
        before = result.smallestBytes;
        result.smallestBytes
            = tiling.Join(smallest, result.smallestBytes, anyLoss, maxColSpan, maxRowSpan);
    }
    result.peakBytes = sums.Bytes();
    if (result.smallestBytes > options.maxBytes)
        return result;

    // Step 1: the greedy splits until the cells alone take the budget.
    const auto grown = tiling.Grow(coarsest, options.maxBytes, true,
                                   [&](double done) { at(0.2 + 0.25 * done); });
    // Step 2: the most of them whose mended table still fits, by bisection; the coarsest
    // partition, mended for the fewest bytes, fits.
    std::vector<Cell> chosen = std::move(smallest);
    long long chosenSplits = smallestSplits;
    int low = 0;
    int high = static_cast<int>(grown.rates.size()) + 1;
    const double steps = static_cast<double>(high);
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        std::vector<Cell> cells = Tiling<T>::Leaves(grown, middle);
        const long long splits
            = tiling.Mend(cells, grown.rates[static_cast<std::size_t>(middle) - 1]);
        if (tiling.Bytes(cells) <= options.maxBytes) {
            low = middle;
            chosen = std::move(cells);
            chosenSplits = splits;
        } else {
            high = middle;
        }
        at(0.45 + 0.15 * (1.0 - static_cast<double>(high - low) / steps));
    }
    // Step 3: the splits that still fit.
    const auto filled
        = tiling.Grow(chosen, options.maxBytes, false, [&](double done) { at(0.6 + 0.2 * done); });
    result.cells = Tiling<T>::Leaves(filled, std::numeric_limits<int>::max() - 1);
    result.fits = true;
    result.bytes = filled.bytes;
    // The rate of the split at the budget: what the joins of step 5 weigh their losses against.
    result.rate = grown.rates.empty() ? 0 : grown.rates.back();
    result.guardSplits = chosenSplits;
    for (const Cell &c : result.cells)
        result.kept += DrawnScore(c.sum, c.Opaque());
    result.peakBytes += (grown.nodes.capacity() + filled.nodes.capacity()) * sizeof(Node)
        + (chosen.capacity() + result.cells.capacity()) * sizeof(Cell);
    // Step 4: the exact tables of the grid's own picture, when they fit, as starts of their own.
    SeedExact(tiling, bytes, options.maxBytes, maxColSpan, maxRowSpan, observer,
              [&](double done) { at(0.8 + 0.2 * done); }, result);
    return result;
}

// How many candidates trade joins for splits (step 5): the trades take about as long as a grid's
// tiling, and a grid behind the first two gains too little from them to come first.
constexpr std::size_t kTradedCandidates = 2;

// Whether candidate a is taken before b: one whose table takes at least 98% of the budget before
// one that does not (a grid whose every slot is a cell before it does, a coarse grid on a budget
// that would pay for a finer one, is taken only when none that takes that much fits), then the
// one that keeps more.
bool Before(const Candidate &a, const Candidate &b, std::uint64_t maxBytes)
{
    const auto fills = [maxBytes](const Candidate &c) {
        return static_cast<double>(c.bytes) >= 0.98 * static_cast<double>(maxBytes);
    };
    if (fills(a) != fills(b))
        return fills(a);
    return a.kept > b.kept;
}

// Step 5 for one candidate: its grid's sums made again, its joins traded for splits; `progress`
// hears of the share done now and then. Returns the bytes of the sums.
template<typename T>
std::uint64_t TradeJoins(const std::int32_t *color, int width, int height,
                         const BudgetTilingOptions &options, TilingObserver &observer,
                         bool transparent, const std::function<void(double)> &progress,
                         Candidate &c)
{
    const int columns = (width + c.blockWidth - 1) / c.blockWidth;
    const int rows = (height + c.blockHeight - 1) / c.blockHeight;
    const TableBytes bytes(BlockText(options.text, c.blockWidth, c.blockHeight), columns, rows);
    const BlockSums<T> sums(color, width, height, c.blockWidth, c.blockHeight, transparent,
                            observer);
    const Tiling<T> tiling(color, BlockGrid{width, height, c.blockWidth, c.blockHeight}, sums,
                           bytes, observer);
    const int maxColSpan = std::clamp(options.maxColSpan, 1, kMaxColSpan);
    const int maxRowSpan = std::clamp(options.maxRowSpan, 1, kMaxRowSpan);
    progress(0);
    c.bytes = tiling.Polish(c.cells, c.bytes, options.maxBytes, maxColSpan, maxRowSpan);
    c.bytes = tiling.Trade(c.cells, c.bytes, options.maxBytes, c.rate, maxColSpan, maxRowSpan,
                           [&](double done) { progress(0.2 + 0.8 * done); });
    c.kept = 0;
    for (const Cell &cell : c.cells)
        c.kept += DrawnScore(cell.sum, cell.Opaque());
    return sums.Bytes();
}

// The candidate taken, of those that fit (in the order of the block sizes): the first ones in the
// order of Before trade joins for splits, and the first in that order after it is taken.
template<typename T>
Candidate Choose(std::vector<Candidate> &fitting, const std::int32_t *color, int width, int height,
                 const BudgetTilingOptions &options, TilingObserver &observer, bool transparent,
                 Progress &progress, std::uint64_t &peakBytes)
{
    const auto order = [&] {
        std::stable_sort(
            fitting.begin(), fitting.end(),
            [&](const Candidate &a, const Candidate &b) { return Before(a, b, options.maxBytes); });
    };
    order();
    const std::size_t traded = std::min(kTradedCandidates, fitting.size());
    for (std::size_t i = 0; i < traded; ++i) {
        const auto share = [&](double done) {
            progress.At(0.9, 1.0, (static_cast<double>(i) + done) / static_cast<double>(traded));
        };
        share(0); // before the grid's sums are made again
        const std::uint64_t sums = TradeJoins<T>(color, width, height, options, observer,
                                                 transparent, share, fitting[i]);
        peakBytes = std::max(peakBytes, sums);
    }
    order();
    return std::move(fitting.front());
}

// The block size near `side` on each axis: the nearest side that divides the picture's width and
// its height (the table's columns are then equal, as the table pass writes them).
std::pair<int, int> NearestBlock(int width, int height, int side)
{
    const auto nearest = [side](int length) {
        int best = 1;
        for (int d = 1; d <= length; ++d) {
            if (length % d == 0 && std::abs(d - side) < std::abs(best - side))
                best = d;
        }
        return best;
    };
    // (A side of few divisors gives blocks longer one way than the other: on a picture two
    // pixels high, 8 x 2 is what makes its table four times smaller.)
    return {nearest(width), nearest(height)};
}

constexpr int kBlockSides[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64};

// The block sizes tried: near each of a range of sides, up to blocks of about a fiftieth of the
// picture's longer side.
std::vector<std::pair<int, int>> BlockSizes(int width, int height)
{
    std::vector<std::pair<int, int>> sizes;
    const int longest = std::max(width, height);
    for (const int side : kBlockSides) {
        if (side > 1 && side * 100 > longest * 2)
            break;
        const std::pair<int, int> size = NearestBlock(width, height, side);
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    }
    return sizes;
}

// The coarser block sizes, tried only when no table of BlockSizes fits: every side beyond that
// range, doubling, up to the whole picture as one block, whose table is a single cell. A budget
// of a few hundred bytes then still gets a table, and the smallest table named when none fits is
// that cell's. Their grids are small, so they cost little beside the others.
std::vector<std::pair<int, int>> CoarseBlockSizes(int width, int height)
{
    const std::vector<std::pair<int, int>> finer = BlockSizes(width, height);
    std::vector<std::pair<int, int>> sizes;
    const auto add = [&](std::pair<int, int> size) {
        if (std::find(finer.begin(), finer.end(), size) == finer.end()
            && std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    };
    const int longest = std::max(width, height);
    for (const int side : kBlockSides) {
        if (side <= longest)
            add(NearestBlock(width, height, side));
    }
    for (int side = 2 * kBlockSides[std::size(kBlockSides) - 1]; side < longest; side *= 2)
        add(NearestBlock(width, height, side));
    add({width, height});
    return sizes;
}

// Writes the chosen tiling's cells and their colours into the planes, and its figures into
// `stats`: bytes, grid, cells, the squared error over the opaque pixels and its PSNR.
void WriteBest(const Candidate &best, std::int32_t *color, int width, int height,
               std::int32_t *colSpan, std::int32_t *rowSpan, TilingObserver &observer,
               BudgetTilingStats &stats)
{
    stats.fits = true;
    stats.bytes = best.bytes;
    stats.guardSplits = best.guardSplits;
    stats.blockWidth = best.blockWidth;
    stats.blockHeight = best.blockHeight;
    stats.columns = (width + best.blockWidth - 1) / best.blockWidth;
    stats.rows = (height + best.blockHeight - 1) / best.blockHeight;
    stats.cells = static_cast<long long>(best.cells.size());
    stats.opaquePixels = 0;
    for (const Cell &c : best.cells)
        stats.opaquePixels += c.Opaque();
    std::vector<std::int32_t> colors;
    const BlockGrid grid{width, height, best.blockWidth, best.blockHeight};
    stats.squaredError = CellColors(grid, best.cells, color, colors, observer);
    WriteCells(best.cells, colors, stats.columns, color, colSpan, rowSpan, observer);
    if (stats.opaquePixels == 0)
        stats.psnr = 0;
    else if (stats.squaredError == 0)
        stats.psnr = std::numeric_limits<double>::infinity();
    else
        stats.psnr = 10.0
            * std::log10(255.0 * 255.0 * 3.0 * static_cast<double>(stats.opaquePixels)
                         / stats.squaredError);
}

template<typename T>
BudgetTilingStats Tile(std::int32_t *color, int width, int height, std::int32_t *colSpan,
                       std::int32_t *rowSpan, const BudgetTilingOptions &options,
                       TilingObserver &observer, bool transparent)
{
    BudgetTilingStats stats;
    Progress progress(observer, height);
    std::vector<std::pair<int, int>> sizes;
    if (options.blockWidth > 0 && options.blockHeight > 0)
        sizes.push_back({options.blockWidth, options.blockHeight});
    else
        sizes = BlockSizes(width, height);
    // Each block size is tiled, the one whose cells keep the most (lose the least error) taken.
    // The largest blocks come first: their table is the smallest, which spares the smaller
    // blocks' work where their tables cannot fit; the smallest blocks take the most work, so
    // they get the most of the progress.
    std::reverse(sizes.begin(), sizes.end());
    stats.smallestBytes = std::numeric_limits<std::uint64_t>::max();
    const auto slots = [&](std::pair<int, int> size) {
        return static_cast<double>((width + size.first - 1) / size.first)
            * static_cast<double>((height + size.second - 1) / size.second);
    };
    double total = 0;
    for (const auto &size : sizes)
        total += slots(size);
    // The candidates that fit, in the order of the block sizes; Choose takes one.
    std::vector<Candidate> fitting;
    const auto take = [&](Candidate &c) {
        stats.smallestBytes = std::min(stats.smallestBytes, c.smallestBytes);
        if (c.fits)
            fitting.push_back(std::move(c));
    };
    const int count = static_cast<int>(sizes.size());
    const int workers = count > 1 ? observer.Workers(static_cast<long long>(total), count) : 1;
    if (workers > 1) {
        // The block sizes at once on the observer's threads, each a tiling of its own that tells
        // its work to a counter; this thread hands it on as the observer's work and progress.
        // The sizes whose tables cannot fit are not tiled; the choice among the others does not
        // depend on the order they finish in.
        std::vector<Candidate> results(static_cast<std::size_t>(count));
        std::atomic<long long> done{0};
        std::atomic<bool> stop{false};
        long long told = 0;
        const double expected = 8 * total + static_cast<double>(count) * width * height;
        const auto tell = [&] {
            try {
                const long long now = done.load();
                observer.Work(now - told);
                told = now;
                progress.At(0, 0.9, static_cast<double>(now) / expected);
            } catch (...) {
                stop = true;
                throw;
            }
        };
        observer.ForChunks(
            count, workers,
            [&](int chunk, int) {
                CountingObserver counting(done, stop);
                Progress none(counting, height);
                const auto &size = sizes[static_cast<std::size_t>(chunk)];
                results[static_cast<std::size_t>(chunk)]
                    = TileBlocks<T>(color, width, height, size.first, size.second, options,
                                    counting, transparent, none, 0, 1, 0);
            },
            [&](int) { tell(); }, tell);
        for (Candidate &c : results) {
            stats.peakBytes += c.peakBytes;
            take(c);
        }
    }
    if (fitting.empty()) {
        // One after the other, each size skipped that can neither fit nor make a table smaller
        // than one already made (all of them, when the threads found none that fits).
        stats.smallestBytes = std::numeric_limits<std::uint64_t>::max();
        double share = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const double next = share + slots(sizes[i]) / total;
            Candidate c = TileBlocks<T>(color, width, height, sizes[i].first, sizes[i].second,
                                        options, observer, transparent, progress, 0.9 * share,
                                        0.9 * next, stats.smallestBytes);
            share = next;
            stats.peakBytes = std::max(stats.peakBytes, c.peakBytes);
            take(c);
        }
    }
    if (fitting.empty() && !(options.blockWidth > 0 && options.blockHeight > 0)) {
        for (const auto &[w, h] : CoarseBlockSizes(width, height)) {
            Candidate c = TileBlocks<T>(color, width, height, w, h, options, observer, transparent,
                                        progress, 0.9, 0.9, stats.smallestBytes);
            stats.peakBytes = std::max(stats.peakBytes, c.peakBytes);
            take(c);
        }
    }
    if (fitting.empty()) {
        progress.End();
        return stats;
    }
    const Candidate best = Choose<T>(fitting, color, width, height, options, observer, transparent,
                                     progress, stats.peakBytes);
    WriteBest(best, color, width, height, colSpan, rowSpan, observer, stats);
    progress.End();
    return stats;
}

bool HasTransparent(const std::int32_t *color, std::size_t pixels)
{
    return std::find(color, color + pixels, static_cast<std::int32_t>(kTransparent))
        != color + pixels;
}

} // namespace

TableOptions BlockText(const TableOptions &text, int blockWidth, int blockHeight)
{
    TableOptions o = text;
    o.cellWidth = text.cellWidth * blockWidth;
    o.cellHeight = text.cellHeight * blockHeight;
    return o;
}

std::uint64_t BudgetTilingBytes(int width, int height, bool transparent)
{
    const std::uint64_t pixels
        = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t word = pixels <= BlockSums<std::uint32_t>::kMostPixels ? 4 : 8;
    std::uint64_t bytes = 0;
    for (const auto &[w, h] : BlockSizes(width, height)) {
        const auto columns = static_cast<std::uint64_t>((width + w - 1) / w);
        const auto rows = static_cast<std::uint64_t>((height + h - 1) / h);
        bytes += (columns + 1) * (rows + 1) * (3 * word + (transparent ? 4 : 0));
        // The grid's own picture, merged, and the span marks of its exact tables.
        if (columns * rows <= kMostSeedSlots)
            bytes += columns * rows * 4 * sizeof(std::int32_t);
    }
    return bytes;
}

BudgetTilingStats TileWithinBytes(std::int32_t *color, int width, int height, std::int32_t *colSpan,
                                  std::int32_t *rowSpan, const BudgetTilingOptions &options,
                                  TilingObserver &observer)
{
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const bool transparent = HasTransparent(color, pixels);
    if (pixels <= BlockSums<std::uint32_t>::kMostPixels)
        return Tile<std::uint32_t>(color, width, height, colSpan, rowSpan, options, observer,
                                   transparent);
    return Tile<std::uint64_t>(color, width, height, colSpan, rowSpan, options, observer,
                               transparent);
}

} // namespace tesselka
