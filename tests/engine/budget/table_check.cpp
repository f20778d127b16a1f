/*
 * Builds random inputs for table tests and checks tables against slow, independent recomputation.
 * RandomPicture fills only the colours and leaves every span mark 0, and RandomMarks then
 * overwrites the marks in the layout that ReadCells accepts. ReadCells turns marks back into
 * rectangles, and CheckLossyTiling works on those rectangles, so its findings start with any fault
 * in the marks. Faults are gathered as text instead of stopping at the first one. The random
 * functions draw from the caller's generator, so one seed and one order of calls give the same
 * data again.
 */
#include "tests/engine/budget/table_check.h"

#include "engine/context/run_context.h"
#include "engine/html/html_table.h"
#include "engine/pixel_grid.h"
#include "engine/run/run_options.h"
#include "engine/transparent_color.h"
#include "tests/support/html_lines.h"

#include "tests/support/quiet_host.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

namespace tesselka::test {

// Runs the real table pass into memory and adds up the lengths of its lines, so that a byte count
// can be compared with actual output.
std::uint64_t WrittenTableBytes(const Planes &planes, const TableOptions &o)
{
    PixelGrid grid(planes.width, planes.height);
    std::copy(planes.color.begin(), planes.color.end(), grid.ColorPlane());
    std::copy(planes.colSpan.begin(), planes.colSpan.end(), grid.ColSpanPlane());
    std::copy(planes.rowSpan.begin(), planes.rowSpan.end(), grid.RowSpanPlane());
    const TableOptions &table = o; // compact too: the table pass writes it as the count has it
    struct Host final : QuietHost
    {
        // The grid is filled from the planes above, so there is no picture to load.
        void LoadPicture(const std::filesystem::path &, PictureSink &) override { }
    } host;
    RunContext run(host);
    run.Begin(2);
    HtmlLines lines(planes.height - 1);
    BuildHtmlTable(grid, table, lines, run);
    std::uint64_t bytes = 0;
    for (int i = 0; i < lines.Count(); ++i) {
        // An empty line adds nothing, not even its line break.
        if (!lines[i].empty())
            bytes += lines[i].size() + 2; // CR LF
    }
    return bytes;
}

std::vector<MarkedCell> ReadCells(const Planes &p, std::string &fault)
{
    std::ostringstream why;
    std::vector<MarkedCell> cells;
    std::vector<int> cover(p.Size(), 0);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const int c = p.colSpan[p.At(x, y)], r = p.rowSpan[p.At(x, y)];
            // A position without a span is marked 0, so 1 is never valid; -1 means covered by
            // another cell, and 2 or more is a span.
            if (c == 1 || r == 1 || c < -1 || r < -1)
                why << "bad mark " << c << "/" << r << " at " << x << "," << y << "; ";
            // A negative mark in either plane makes this a covered position, where no cell starts.
            if (c < 0 || r < 0)
                continue;
            const MarkedCell cell{x, y, std::max(c, 1), std::max(r, 1)};
            // Skipping the cell keeps the loops below inside the planes; the positions it leaves
            // uncovered are reported as well.
            if (x + cell.w > p.width || y + cell.h > p.height) {
                why << "cell at " << x << "," << y << " reaches outside; ";
                continue;
            }
            for (int i = 1; i < cell.w; ++i) {
                if (p.colSpan[p.At(x + i, y)] != -1)
                    why << "top row of the cell at " << x << "," << y << " not covered; ";
            }
            for (int yy = y; yy < y + cell.h; ++yy) {
                for (int xx = x; xx < x + cell.w; ++xx)
                    ++cover[p.At(xx, yy)];
            }
            cells.push_back(cell);
        }
    }
    // A count of 0 is a gap and 2 or more an overlap. Here k is y * width + x.
    for (std::size_t k = 0; k < cover.size(); ++k) {
        if (cover[k] != 1)
            why << "position " << k << " covered " << cover[k] << " times; ";
    }
    fault = why.str();
    return cells;
}

std::string CheckLossyTiling(const Planes &picture, const Planes &table, int blockWidth,
                             int blockHeight, int maxColSpan, int maxRowSpan)
{
    std::string fault;
    const std::vector<MarkedCell> cells = ReadCells(table, fault);
    std::ostringstream why;
    why << fault;
    // Division rounding up: 10 pixels in blocks of 4 need (10 + 3) / 4 = 3 slots.
    if (table.width != (picture.width + blockWidth - 1) / blockWidth
        || table.height != (picture.height + blockHeight - 1) / blockHeight)
        why << "a grid of " << table.width << " x " << table.height << " slots; ";
    std::vector<char> columnGuard(static_cast<std::size_t>(table.width), 0);
    std::vector<char> rowGuard(static_cast<std::size_t>(table.height), 0);
    for (const MarkedCell &c : cells) {
        if (c.w > maxColSpan || c.h > maxRowSpan)
            why << "cell at " << c.x << "," << c.y << " beyond the span limits; ";
        if (c.w == 1)
            columnGuard[static_cast<std::size_t>(c.x)] = 1;
        if (c.h == 1)
            rowGuard[static_cast<std::size_t>(c.y)] = 1;
        // The cell's pixels.
        const int left = c.x * blockWidth, top = c.y * blockHeight;
        // The last slot may be cut short: with width 10 and blocks of 4, slot 2 spans pixels 8 to
        // 9, and only those count towards the mean.
        const int right = std::min(picture.width, (c.x + c.w) * blockWidth);
        const int bottom = std::min(picture.height, (c.y + c.h) * blockHeight);
        long long transparent = 0, sums[3] = {0, 0, 0};
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const auto v = static_cast<std::uint32_t>(picture.color[picture.At(x, y)]);
                if (v == kTransparent) {
                    ++transparent;
                    continue;
                }
                for (int k = 0; k < 3; ++k)
                    sums[k] += (v >> (8 * k)) & 0xFF;
            }
        }
        const long long area = static_cast<long long>(right - left) * (bottom - top);
        std::int32_t expected = static_cast<std::int32_t>(kTransparent);
        // A mixed cell has no valid mean, so the expected colour stays transparent.
        if (transparent > 0 && transparent < area) {
            why << "cell at " << c.x << "," << c.y << " mixes transparent and opaque; ";
        } else if (transparent == 0) {
            expected = 0;
            // Rounds each channel's mean half up in whole numbers: a sum of 5 over 2 pixels gives
            // (10 + 2) / 4 = 3.
            for (int k = 0; k < 3; ++k)
                expected |= static_cast<std::int32_t>((2 * sums[k] + area) / (2 * area)) << (8 * k);
        }
        // Covered slots must hold the cell's colour too, not just its first slot.
        for (int y = c.y; y < c.y + c.h; ++y) {
            for (int x = c.x; x < c.x + c.w; ++x) {
                if (table.color[table.At(x, y)] != expected) {
                    why << "cell at " << c.x << "," << c.y << " not of its pixels' mean; ";
                    // Ends the outer loop as well, so a cell is reported once however many slots
                    // differ.
                    y = c.y + c.h;
                    break;
                }
            }
        }
    }
    for (int x = 0; x < table.width; ++x) {
        if (!columnGuard[static_cast<std::size_t>(x)])
            why << "column " << x << " without its guard; ";
    }
    for (int y = 0; y < table.height; ++y) {
        if (!rowGuard[static_cast<std::size_t>(y)])
            why << "row " << y << " without its guard; ";
    }
    return why.str();
}

// Needs `block` and `colors` of at least 1, as both serve as divisors.
Planes RandomPicture(std::mt19937 &random, int width, int height, int block, int colors,
                     double transparent)
{
    Planes p(width, height);
    std::vector<std::int32_t> palette;
    for (int i = 0; i < colors; ++i)
        palette.push_back(static_cast<std::int32_t>(random() & 0xFFFFFF));
    std::uniform_real_distribution<double> share(0, 1);
    for (int by = 0; by < height; by += block) {
        for (int bx = 0; bx < width; bx += block) {
            const bool clear = share(random) < transparent;
            const int w = std::min(width - bx,
                                   1 + static_cast<int>(random() % static_cast<unsigned>(block)));
            const int h = std::min(height - by,
                                   1 + static_cast<int>(random() % static_cast<unsigned>(block)));
            for (int y = by; y < std::min(height, by + block); ++y) {
                for (int x = bx; x < std::min(width, bx + block); ++x) {
                    // Only the w x h corner of a block is plain; the rest of the block is noise.
                    const bool inside = x < bx + w && y < by + h;
                    std::int32_t v = palette[random() % palette.size()];
                    // The colour follows the block's diagonal: bx = 8, by = 4 and block = 4 give
                    // 3, which is entry 0 of a palette of 3.
                    if (inside && block > 1)
                        v = palette[static_cast<std::size_t>((bx + by) / block) % palette.size()];
                    p.color[p.At(x, y)] = clear ? static_cast<std::int32_t>(kTransparent) : v;
                }
            }
        }
    }
    return p;
}

// Needs `maxSpan` of at least 1; heights are not limited.
void RandomMarks(std::mt19937 &random, Planes &p, int maxSpan)
{
    std::function<void(int, int, int, int)> cut = [&](int x, int y, int w, int h) {
        const bool stop = random() % 3 == 0 && w <= maxSpan;
        if (stop || (w == 1 && h == 1)) {
            for (int yy = y; yy < y + h; ++yy) {
                for (int xx = x; xx < x + w; ++xx) {
                    // The top row is covered through colSpan and the rows below through rowSpan. A
                    // 3 x 2 cell ends up with colSpan 3 -1 -1 / 0 0 0 and rowSpan 2 0 0 / -1 -1
                    // -1.
                    p.colSpan[p.At(xx, yy)] = yy == y && xx != x ? -1 : 0;
                    p.rowSpan[p.At(xx, yy)] = yy == y ? 0 : -1;
                }
            }
            p.colSpan[p.At(x, y)] = w >= 2 ? w : 0;
            p.rowSpan[p.At(x, y)] = h >= 2 ? h : 0;
            return;
        }
        // A single row can only be cut into columns and a single column only into rows; a piece
        // wider than `maxSpan` is cut by columns until it fits.
        const bool columns = h == 1 || (w > 1 && random() % 2 == 0) || w > maxSpan;
        if (columns) {
            // The cut lies from 1 to w - 1, so both parts are smaller and not empty, and the
            // recursion ends.
            const int at = 1 + static_cast<int>(random() % static_cast<unsigned>(w - 1));
            cut(x, y, at, h);
            cut(x + at, y, w - at, h);
        } else {
            const int at = 1 + static_cast<int>(random() % static_cast<unsigned>(h - 1));
            cut(x, y, w, at);
            cut(x, y + at, w, h - at);
        }
    };
    cut(0, 0, p.width, p.height);
}

} // namespace tesselka::test
