/*
 * Takes in a picture from a decoder strip by strip. Begin makes the grid, the decoder fills the
 * plane that Pixels returns, and RowsDone handles only the rows added since its last call, with
 * m_rows marking how far it got.
 */
#include "engine/passes/read_pixels.h"

#include "engine/context/run_context.h"
#include "engine/pixel_grid.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tesselka {

ReadPixels::ReadPixels(PixelGrid &grid, const ReadPixelsOptions &options, RunContext &run,
                       CreateGrid createGrid)
    : m_grid(grid), m_options(options), m_run(run), m_createGrid(std::move(createGrid))
{ }

void ReadPixels::Begin(int width, int height, std::size_t decoderBytes)
{
    // Cleared first, so that when m_createGrid throws, Begun() is false and RowsDone does no work.
    m_begun = false;
    m_rows = 0;
    m_createGrid(width, height, decoderBytes);
    m_run.BeginPass("ReadPixels");
    m_begun = true;
}

std::uint32_t *ReadPixels::Pixels()
{
    // The plane holds 32-bit words; the engine reads them signed, decoders write them unsigned.
    return reinterpret_cast<std::uint32_t *>(m_grid.ColorPlane());
}

void ReadPixels::RowsDone(int rows)
{
    // The argument is a running total, not a strip's size: after 64, a call with 100 handles rows
    // 64 to 99, and a second 100 does nothing.
    rows = std::min(rows, m_grid.Height());
    if (!m_begun || rows <= m_rows)
        return;
    const int from = m_rows;
    m_rows = rows;
    if (m_options.transparentColor)
        MarkTransparentColor(m_grid, from, rows, *m_options.transparentColor);
    m_run.RowsDone(from, rows, m_grid.Height() - 1, m_grid.Width());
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

} // namespace tesselka
