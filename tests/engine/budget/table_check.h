#pragma once

#include "engine/budget/table_bytes.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tesselka::test {

// A picture or a set of planes, row by row.
struct Planes
{
    int width = 0;
    int height = 0;
    std::vector<std::int32_t> color, colSpan, rowSpan;

    Planes() = default;
    Planes(int w, int h)
        : width(w), height(h), color(Size(), 0), colSpan(Size(), 0), rowSpan(Size(), 0)
    { }
    std::size_t Size() const
    {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    std::size_t At(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
            + static_cast<std::size_t>(x);
    }
};

// One cell as the marks give it.
struct MarkedCell
{
    int x = 0, y = 0, w = 1, h = 1;
};

// The bytes of the file that the table pass and the file writer make of these planes with these
// options (without `compact`, which the table pass does not write).
std::uint64_t WrittenTableBytes(const Planes &planes, const TableOptions &options);

// The cells of the marks, in table order, or a fault: marks that are no partition of the picture
// into rectangles in the layout TileExactly writes.
std::vector<MarkedCell> ReadCells(const Planes &planes, std::string &fault);

// What a lossy tiling must keep, as one text of every fault found (empty when none): `table`, a
// grid of slots of blockWidth x blockHeight pixels of the picture (the last ones cut short where
// the picture ends), is a partition into rectangles of slots, every cell of one colour, the
// rounded mean of the picture's pixels in it (or transparent where they all are), no cell mixes
// transparent and opaque pixels, every column holds a cell one column wide and every row one a
// row high, and no cell is wider or taller than the span limits.
std::string CheckLossyTiling(const Planes &picture, const Planes &table, int blockWidth,
                             int blockHeight, int maxColSpan, int maxRowSpan);

// A picture of `colors` random colours in random blocks of up to `block` pixels a side (1: noise),
// with transparent pixels in a share `transparent` of the blocks.
Planes RandomPicture(std::mt19937 &random, int width, int height, int block, int colors,
                     double transparent = 0);

// Random span marks over the picture: a partition into rectangles by random cuts, with every
// cell at most `maxSpan` columns wide.
void RandomMarks(std::mt19937 &random, Planes &planes, int maxSpan);

} // namespace tesselka::test
