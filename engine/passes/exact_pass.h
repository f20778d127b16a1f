#pragma once

#include <cstdint>

namespace tesselka {

class PixelGrid;
class RunContext;

// What TileExact needs besides the grid.
struct ExactOptions
{
    // The bytes the run holds for a picture of this size besides the tiling's own (the grid and
    // its buffers), for the message that names what a run that converts needs; none when not set.
    std::uint64_t (*runBytes)(int width, int height) = nullptr;
};

// TileExact, instead of the four span merges: the cells of the exact tiling (exact_tiling.h)
// written into the grid's span planes, which must hold 0. Yields about once per pixel of the
// tiling's sweeps and moves the progress over two sweeps of the rows; its chunks run on the run's
// threads. Throws ConversionError (OutOfMemory) when its corners and chords do not fit in what the
// run's host has free.
void TileExact(PixelGrid &grid, const ExactOptions &options, RunContext &run);

} // namespace tesselka
