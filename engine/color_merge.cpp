#include "engine/color_merge.h"

#include "engine/pixel_grid.h"
#include "engine/run/run_context.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tesselka {

namespace {

// Rounds to the nearest whole number, a value exactly halfway going to the even neighbour,
// whatever the floating-point rounding mode of the process.
double RoundHalfEven(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5)
        return below + 1.0;
    if (fraction < 0.5)
        return below;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

} // namespace

// Each colour component moves to the centre of the band of width 2^e that holds it. A component's
// new value depends on its old value alone, so the 256 answers are worked out once per run.
void MergeColors(PixelGrid &grid, double exponent, RunContext &run)
{
    const double band = std::pow(2.0, std::min(exponent, 7.0));
    std::array<std::int32_t, 256> centre{};
    for (int c = 0; c < 256; ++c) {
        const double value = RoundHalfEven(band * std::floor(c / band) + band / 2.0);
        // With a fractional exponent the top band's centre can pass 255; held at 255, so that
        // white stays light instead of wrapping round to a dark grey.
        centre[static_cast<std::size_t>(c)]
            = static_cast<std::int32_t>(std::clamp(value, 0.0, 255.0));
    }

    // Each pixel's new colour depends on that pixel alone, so rows are done on any thread in any
    // order; the yields and progress calls follow row by row on the run's thread.
    const int rows = grid.Height();
    const int maxY = rows - 1;
    const int perChunk = run.RowsPerChunk(grid.Width());
    const int chunks = (rows + perChunk - 1) / perChunk;
    const std::ptrdiff_t width = grid.Width();
    std::int32_t *plane = grid.ColorPlane();
    run.RunChunks(
        run.WorkersFor(static_cast<long long>(width) * rows, chunks), chunks, chunks,
        [&](int chunk, int) {
            const int last = std::min(rows, (chunk + 1) * perChunk);
            for (std::int32_t *color = plane + chunk * perChunk * width, *end = plane + last * width;
                 color < end; ++color) {
                const auto component = [&](int shift) {
                    return centre[static_cast<std::size_t>((*color >> shift) & 0xFF)];
                };
                *color = component(16) << 16 | component(8) << 8 | component(0);
            }
        },
        [&](int chunk) {
            const int last = std::min(rows, (chunk + 1) * perChunk);
            for (int y = chunk * perChunk; y < last; ++y) {
                run.Yield(width); // one per pixel
                run.Line(y, maxY);
            }
        });
}

} // namespace tesselka
