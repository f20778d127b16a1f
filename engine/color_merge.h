#pragma once

namespace tesselka {

class PixelGrid;
class RunContext;

// MergeColors: each colour component of every pixel moves to the centre of the band of width
// 2^exponent that holds it (an exponent above 7 counts as 7), yielding once per pixel and
// reporting each row. Transparent pixels (kTransparent) stay as they are; only a run whose grid
// may hold them (mayHoldTransparent: RunOptions::KeepsTransparent) pays for keeping them apart.
void MergeColors(PixelGrid &grid, double exponent, RunContext &run, bool mayHoldTransparent);

} // namespace tesselka
