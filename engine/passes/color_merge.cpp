#include "engine/passes/color_merge.h"

#include "engine/context/run_context.h"
#include "engine/pixel_grid.h"
#include "engine/transparent_color.h"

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
void MergeColors(PixelGrid &grid, const ColorMergeOptions &options, RunContext &run)
{
    const double band = std::pow(2.0, std::min(options.exponent, 7.0));
    std::array<std::int32_t, 256> centre{};
    for (int c = 0; c < 256; ++c) {
        const double value = RoundHalfEven(band * std::floor(c / band) + band / 2.0);
        // With a fractional exponent the top band's centre can pass 255; held at 255, so that
        // white stays light instead of wrapping round to a dark grey.
        centre[static_cast<std::size_t>(c)]
            = static_cast<std::int32_t>(std::clamp(value, 0.0, 255.0));
    }

    const std::ptrdiff_t width = grid.Width();
    std::int32_t *plane = grid.ColorPlane();
    // A transparent pixel has no colour to move; its value stays apart from every colour the
    // merge makes. Only a run that keeps transparent pixels pays for the select: on a 12
    // megapixel photo the pass took 16-19 ms without it and 19-21 ms with it.
    const auto mergeRow = [&]<bool keepTransparent>(int y) {
        for (std::int32_t *color = plane + y * width, *end = color + width; color < end; ++color) {
            const auto component = [&](int shift) {
                return centre[static_cast<std::size_t>((*color >> shift) & 0xFF)];
            };
            const std::int32_t merged = component(16) << 16 | component(8) << 8 | component(0);
            if constexpr (keepTransparent)
                *color = *color == static_cast<std::int32_t>(kTransparent) ? *color : merged;
            else
                *color = merged;
        }
        return static_cast<long long>(width); // a yield per pixel
    };
    // Each pixel's new colour depends on that pixel alone, so rows go to any thread in any order.
    RowSweep rows;
    rows.last = grid.Height() - 1;
    rows.width = grid.Width();
    rows.work = static_cast<long long>(width) * grid.Height();
    if (options.mayHoldTransparent)
        run.ForRows(rows, [&](int y, int) { return mergeRow.operator()<true>(y); });
    else
        run.ForRows(rows, [&](int y, int) { return mergeRow.operator()<false>(y); });
}

} // namespace tesselka
