#include "engine/run/run_memory.h"

#include "engine/pixel_grid.h"
#include "engine/tiling/exact_tiling.h"

namespace tesselka {

std::uint64_t RunStateBytes(int width, int height, bool exact)
{
    // The grid and the table pass's buffer for one row (at most about 300 bytes a cell); the page
    // itself goes to its file row by row and is never held whole, nor are the lines. The exact
    // tiling's corners and chords are gone before the table pass starts, but live with the grid:
    // what they take depends on the pixels, and the tiling asks for it once it has counted them
    // (TilingObserver::Reserve), so here only what it takes whatever the pixels.
    const auto w = static_cast<std::uint64_t>(width);
    return PixelGrid::BytesFor(width, height) + w * 300
        + (exact ? ExactTilingLeastBytes(width, height) : 0);
}

} // namespace tesselka
