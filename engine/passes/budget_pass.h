#pragma once

#include "engine/html/table_options.h"

#include <cstdint>

namespace tesselka {

class PixelGrid;
class RunContext;

// What TileBudget made, for the run to read once it is done.
struct BudgetOutcome
{
    // Whether the table gave up exactness: its rectangles' colours are their pixels' means.
    bool lossy = false;
    // The peak signal-to-noise ratio of what the table draws against the picture, in dB, over its
    // opaque pixels; only for a lossy table.
    double psnr = 0;
    // A lossy table's grid is one of blocks of blockWidth x blockHeight pixels: its cells are
    // that many times the size of a pixel's, which the table pass must write.
    int blockWidth = 1;
    int blockHeight = 1;
};

// What TileBudget needs besides the grid.
struct BudgetOptions
{
    std::uint64_t maxBytes = 0;  // the most bytes the whole file may take
    std::uint64_t pageBytes = 0; // the file's bytes outside the table
    TableOptions table;          // how the table pass writes the cells
    BudgetOutcome *outcome = nullptr;
};

// TileBudget, instead of the span merges: a table of the picture within options.maxBytes. The
// exact tiling's table (TileExactly, as TileExact writes it) when it fits, byte for byte;
// otherwise the lossy tiling of the budget (engine/budget/budget_tiling.h): rectangles of one
// colour each, with a cell of span 1 in every column and row, whose table fills the budget and
// draws the picture as closely as the tiling finds. A lossy table replaces the grid with the grid
// of its blocks and tells the run its block size in options.outcome. The exact tiling is not
// tried when a count of the picture's corners shows that its table cannot fit, nor when its
// corners and chords do not fit in memory. Moves the progress over the tilings it runs; throws
// ConversionError (TableTooLarge) naming the smallest size there is when no table fits.
void TileBudget(PixelGrid &grid, const BudgetOptions &options, RunContext &run);

} // namespace tesselka
