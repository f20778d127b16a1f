#include "engine/passes/exact_pass.h"

#include "engine/conversion_error.h"
#include "engine/passes/tiling_observer.h"
#include "engine/picture_limits.h"
#include "engine/pixel_grid.h"
#include "engine/tiling/exact_tiling.h"

#include <cstdint>
#include <new>
#include <string>

namespace tesselka {

void TileExact(PixelGrid &grid, const ExactOptions &options, RunContext &run)
{
    // The message names the most the run may need, grid included, as far as the tiling has
    // counted: with that much it converts.
    ContextObserver observer(grid, run, [&grid, &options](std::uint64_t atMost) {
        const int w = grid.Width();
        const int h = grid.Height();
        FailExactOutOfMemory(w, h, (options.runBytes ? options.runBytes(w, h) : 0) + atMost);
    });
    try {
        TileExactly(grid.ColorPlane(), grid.Width(), grid.Height(), grid.ColSpanPlane(),
                    grid.RowSpanPlane(), observer);
    } catch (const std::bad_alloc &) {
        throw ConversionError(ErrorKind::OutOfMemory,
                              "not enough memory to tile a " + std::to_string(grid.Width()) + " x "
                                  + std::to_string(grid.Height()) + " picture exactly");
    }
}

} // namespace tesselka
