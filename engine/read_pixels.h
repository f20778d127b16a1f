#pragma once

#include <cstdint>

namespace tesselka {

class PixelGrid;
class RunContext;
struct Picture;

// ReadPixels: copies `picture` (as large as the grid) into the grid's Color plane, yielding once
// per pixel and reporting each row. A run's ReadPixels is its decoder's, which writes the plane
// itself and reports its rows with ReportRows; this one is for pictures held already (tests,
// benchmarks).
void ReadPixels(PixelGrid &grid, const Picture &picture, RunContext &run);

// Turns every pixel of `color` in rows `from` to `to` - 1 of the Color plane into kTransparent:
// the transparent colour of a run, applied to the composed rows as they are read, before any pass
// sees them.
void MarkTransparentColor(PixelGrid &grid, int from, int to, std::uint32_t color);

// ReadPixels' yields and progress for rows `from` to `to` - 1 of the Color plane.
void ReportRows(const PixelGrid &grid, int from, int to, RunContext &run);

} // namespace tesselka
