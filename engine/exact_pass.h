#pragma once

namespace tesselka {

class PixelGrid;
class RunContext;

// TileExact, instead of the four span merges: the cells of the exact tiling (exact_tiling.h)
// written into the grid's span planes, which must hold 0. Yields about once per pixel of the
// tiling's sweeps and moves the progress over two sweeps of the rows; its chunks run on the run's
// threads. Throws ConversionError (OutOfMemory) when its corners and chords do not fit in what the
// run's host has free.
void TileExact(PixelGrid &grid, RunContext &run);

} // namespace tesselka
