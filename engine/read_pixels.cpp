#include "engine/read_pixels.h"

#include "engine/picture.h"
#include "engine/pixel_grid.h"
#include "engine/run/run_context.h"
#include "engine/transparent_color.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tesselka {

namespace {

// Pixels per chunk where a pass touches the grid's pages first: 2 MB of the Color plane.
constexpr long long kFirstTouchPixels = 1 << 19;

} // namespace

void ReadPixels(PixelGrid &grid, const Picture &picture, RunContext &run)
{
    const int rows = grid.Height();
    const std::ptrdiff_t width = grid.Width();
    // Chunks of 2 MB of the Color plane when threads share the pass: each thread then faults in
    // huge pages of its own (see PixelGrid) instead of waiting on the one its neighbour clears.
    // Writing the span planes' zeros here as well, so that no later pass faults, was measured
    // and dropped: the picture is still held here, so it raised the peak of a 100 megapixel
    // picture from 1.19 to 1.58 GB, and with huge pages the later passes fault rarely anyway.
    const int threads = run.WorkersFor(static_cast<long long>(width) * rows, rows);
    const int perChunk = threads == 0
        ? run.RowsPerChunk(grid.Width())
        : static_cast<int>(
            std::max<long long>(1, std::min(kFirstTouchPixels, run.PixelsPerThread()) / width));
    const int chunks = (rows + perChunk - 1) / perChunk;
    const int workers
        = threads == 0 ? 0 : run.WorkersFor(static_cast<long long>(width) * rows, chunks);
    std::int32_t *color = grid.ColorPlane();
    run.RunChunks(
        workers, chunks, chunks,
        [&](int chunk, int) {
            const int first = chunk * perChunk;
            const int last = std::min(rows, first + perChunk);
            for (int y = first; y < last; ++y) {
                const std::uint32_t *in = picture.pixels + y * picture.stride;
                std::int32_t *out = color + y * width;
                // One loop per order, so that no pixel pays for a branch on it.
                if (picture.order == PixelOrder::Color) {
                    for (std::ptrdiff_t x = 0; x < width; ++x)
                        out[x]
                            = static_cast<std::int32_t>(Picture::ColorOf(in[x], PixelOrder::Color));
                } else {
                    for (std::ptrdiff_t x = 0; x < width; ++x)
                        out[x]
                            = static_cast<std::int32_t>(Picture::ColorOf(in[x], PixelOrder::Rgb32));
                }
            }
        },
        [&](int chunk) {
            ReportRows(grid, chunk * perChunk, std::min(rows, (chunk + 1) * perChunk), run);
        });
}

void MarkTransparentColor(PixelGrid &grid, int from, int to, std::uint32_t color)
{
    const auto width = static_cast<std::ptrdiff_t>(grid.Width());
    const auto wanted = static_cast<std::int32_t>(color);
    std::int32_t *const end = grid.ColorPlane() + to * width;
    for (std::int32_t *c = grid.ColorPlane() + from * width; c < end; ++c) {
        if (*c == wanted)
            *c = static_cast<std::int32_t>(kTransparent);
    }
}

void ReportRows(const PixelGrid &grid, int from, int to, RunContext &run)
{
    const int width = grid.Width();
    const int maxY = grid.Height() - 1;
    for (int y = from; y < to; ++y) {
        run.Yield(width); // one per pixel
        run.Line(y, maxY);
    }
}

} // namespace tesselka
