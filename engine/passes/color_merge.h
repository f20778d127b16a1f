#pragma once

namespace tesselka {

class PixelGrid;
class RunContext;

// What MergeColors needs besides the grid.
struct ColorMergeOptions
{
    // Each component moves to the centre of its band of width 2^exponent (above 7 counts as 7).
    double exponent = 0;
    // Whether the grid may hold transparent pixels (kTransparent), which keep their value: only a
    // run that may hold them pays for keeping them apart.
    bool mayHoldTransparent = false;
};

// MergeColors: each colour component of every pixel moves to the centre of the band of width
// 2^exponent that holds it, yielding once per pixel and reporting each row. Transparent pixels
// stay as they are.
void MergeColors(PixelGrid &grid, const ColorMergeOptions &options, RunContext &run);

} // namespace tesselka
