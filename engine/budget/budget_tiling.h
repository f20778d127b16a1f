#pragma once

#include "engine/budget/table_bytes.h"
#include "engine/span_limits.h"
#include "engine/tiling/exact_tiling.h"

#include <cstdint>

namespace tesselka {

struct BudgetTilingOptions
{
    // The most bytes the table's file may take, as WriteHtmlFile writes it with `text`.
    std::uint64_t maxBytes = 100000;
    TableOptions text;
    int maxColSpan = kMaxColSpan; // the widest cell, in the table's columns
    int maxRowSpan = kMaxRowSpan; // the tallest cell, in its rows
    // The pixels of a slot of the table's grid (see TileWithinBytes); 0: the tiling tries a range
    // of sizes and takes the one that draws best. A size whose blocks mix transparent and opaque
    // pixels gives no table.
    int blockWidth = 0;
    int blockHeight = 0;
};

struct BudgetTilingStats
{
    // Whether a table within maxBytes was made; when not, the planes are left as they came and
    // smallestBytes tells what would have been needed.
    bool fits = false;
    std::uint64_t bytes = 0; // the file's bytes, exactly
    // The file's bytes of the smallest table the tiling makes (over the block sizes it tries);
    // the largest value when it can make none (blocks that mix transparent and opaque pixels).
    std::uint64_t smallestBytes = 0;
    // The table's grid: `columns` x `rows` slots, each blockWidth x blockHeight pixels.
    int blockWidth = 1;
    int blockHeight = 1;
    int columns = 0;
    int rows = 0;
    long long cells = 0;
    long long guardSplits = 0; // cells split so that every column and row has its guard
    long long opaquePixels = 0;
    double squaredError = 0; // over the opaque pixels and their three channels
    // The peak signal-to-noise ratio of the drawn table against the picture, in dB, over the
    // opaque pixels (infinite when they are all drawn exactly, 0 when there are none).
    double psnr = 0;
    std::uint64_t peakBytes = 0; // the most the tiling's own arrays held at once
};

// The text options of a table whose slots are blockWidth x blockHeight pixels, for a picture
// whose pixels are cells of text.cellWidth x text.cellHeight: the cell size times the block's.
TableOptions BlockText(const TableOptions &text, int blockWidth, int blockHeight);

// The most bytes TileWithinBytes allocates for a width x height picture on top of the planes,
// whatever its pixels, but for its lists of cells (a few dozen bytes a cell of the table, for
// each block size it tries): the sums of the blocks of every block size it tries, which it may
// hold at once when it tiles them on several threads, and, when `transparent`, their counts of
// transparent pixels; for the grids of at most a million blocks, the grid's own picture and the
// marks of its exact tables (whose corners and chords, tiled only when their cells may fit in the
// budget, are few).
std::uint64_t BudgetTilingBytes(int width, int height, bool transparent);

// The lossy tiling of a byte budget: partitions the width x height picture in `color` (row by
// row, 0x00BBGGRR, kTransparent for a transparent pixel) into rectangles such that their table
// takes at most options.maxBytes, and the squared error between the picture and the rectangles'
// colours is as small as the tiling can make it. Every rectangle is all transparent or all
// opaque; every column of the table holds a rectangle one column wide and every row one a row
// high (the guards, as in TileExactly), so that every browser draws exactly the rectangles; none
// is wider or taller than the span limits.
//
// The table's grid need not be the picture's: the guards cost a cell for nearly every column
// and row, a large share of a small budget, so the tiling may lay its rectangles on a grid of
// blocks of blockWidth x blockHeight pixels (sides that divide the picture's width and height),
// whose table has fewer columns and rows and the cell size times the block's (BlockText). It
// tries a range of block sizes and keeps the one whose rectangles draw the picture best.
//
// On success the table's grid, stats.columns x stats.rows slots, is written row by row into the
// start of the planes (stats.columns slots a row; the rest of the planes is left as it was):
// each slot's colour in `color` (its rectangle's colour: the rounded mean of its pixels, or
// kTransparent), and each rectangle's cell into `colSpan` and `rowSpan` as TileExactly writes a
// cell. The table pass writes that grid with the text options BlockText(options.text,
// stats.blockWidth, stats.blockHeight) in stats.bytes bytes. The table takes at least 98% of
// maxBytes unless the tiling ran out of rectangles worth splitting (a picture whose exact table
// is smaller than the budget) or no grid that fits can take that much (a picture a few pixels
// high, whose every grid is one row of cells: a table of one size per grid). When no table fits,
// nothing is written and the stats say so (fits false, smallestBytes).
//
// The result depends on the picture and the options alone, not on the observer's threads.
// Reports its work and lines to the observer and stops with whatever it throws; throws
// std::bad_alloc when its arrays cannot be allocated.
BudgetTilingStats TileWithinBytes(std::int32_t *color, int width, int height, std::int32_t *colSpan,
                                  std::int32_t *rowSpan, const BudgetTilingOptions &options,
                                  TilingObserver &observer);

} // namespace tesselka
