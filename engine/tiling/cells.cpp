#include "engine/tiling/tiling_state.h"

// The cells are read from the cuts: each is found at its top left corner and measured along its
// top row and left column, cut where it passes a span limit. The sizes are first noted at the
// heads, then the marks written band by band, so that no band writes another's rows; the lines
// that already have their guards are noted on the way.

namespace tesselka::tiling {

// The cuts have left only rectangles, so each cell is found at its top left corner, the
// position with a boundary (or the border) on its left and above, and measured from there
// along its top row and its left column; a cell beyond a span limit is cut at the limit, the
// rest again a cell of its own. Two sweeps over bands of rows on the caller's threads: the
// first only reads the cut bits and notes each cell's size at its head in the RowSpan plane
// (which holds 0 until then); the second writes the marks of each band's own rows, heads and
// top rows from the sizes noted, every other position covered from above.
void TilingState::WriteCells()
{
    Allocate<ArrayName::ColumnGuards>(m_columnGuard, char{0});
    Allocate<ArrayName::RowGuards>(m_rowGuard, char{0});
    const int perBand = std::max(1, m_options.bandPixels / m_w);
    const int bands = (m_h + perBand - 1) / perBand;
    const int workers = std::max(1, m_observer.Workers(static_cast<long long>(m_w) * m_h, bands));
    std::vector<long long> bandCells(static_cast<std::size_t>(bands), 0);
    // Packed() keeps a width below 1024 and a height below 2^21.
    const int maxW = std::clamp(m_options.maxColSpan, 1, 1023);
    const int maxH = std::clamp(m_options.maxRowSpan, 1, (1 << 21) - 1);
    m_observer.ForChunks(
        bands, workers,
        [&](int b, int) {
            const int first = b * perBand, last = std::min(m_h, first + perBand);
            long long cells = 0;
            for (int y = first; y < last; ++y) {
                for (int x = 0; x < m_w; ++x) {
                    if ((x > 0 && !RightBound(x - 1, y)) || (y > 0 && !BelowBound(x, y - 1)))
                        continue;
                    int x1 = x;
                    while (x1 < m_w - 1 && !RightBound(x1, y))
                        ++x1;
                    int y1 = y;
                    while (y1 < m_h - 1 && !BelowBound(x, y1))
                        ++y1;
                    for (int hy = y; hy <= y1; hy += maxH) {
                        const int h = std::min(y1 - hy + 1, maxH);
                        for (int hx = x; hx <= x1; hx += maxW) {
                            const int w = std::min(x1 - hx + 1, maxW);
                            m_rowSpan[PixelIndex(hx, hy)] = Packed(w, h);
                            ++cells;
                        }
                    }
                    x = x1;
                }
            }
            bandCells[static_cast<std::size_t>(b)] = cells;
        },
        [](int) {});
    m_observer.ForChunks(
        bands, workers,
        [&](int b, int) {
            const int first = b * perBand, last = std::min(m_h, first + perBand);
            for (int y = first; y < last; ++y) {
                std::int32_t *c = m_colSpan + PixelIndex(0, y);
                std::int32_t *r = m_rowSpan + PixelIndex(0, y);
                int x = 0;
                while (x < m_w) {
                    if (r[x] <= 0) {
                        c[x] = 0;
                        r[x] = -1;
                        ++x;
                        continue;
                    }
                    const int w = r[x] & 1023, h = r[x] >> 10;
                    c[x] = w >= 2 ? w : 0;
                    r[x] = h >= 2 ? h : 0;
                    for (int k = x + 1; k < x + w; ++k) {
                        c[k] = -1;
                        r[k] = 0;
                    }
                    if (w == 1)
                        std::atomic_ref<char>(m_columnGuard[static_cast<std::size_t>(x)])
                            .store(1, std::memory_order_relaxed);
                    if (h == 1)
                        m_rowGuard[static_cast<std::size_t>(y)] = 1;
                    x += w;
                }
            }
        },
        [&](int b) {
            const int first = b * perBand, last = std::min(m_h, first + perBand);
            m_cells += bandCells[static_cast<std::size_t>(b)];
            for (int y = first; y < last; ++y) {
                m_observer.Work(2LL * m_w);
                if (m_h + m_chordLines + y < m_lastLine)
                    m_observer.Line(m_h + m_chordLines + y, m_lastLine);
            }
        });
    m_stats.partitionCells = m_cells;
    RecordHeld(Bytes(bandCells));
}

// A cell's width (below 1024, the span limit kMaxColSpan at most) and height (below 2^21) in
// one positive mark.
std::int32_t TilingState::Packed(int w, int h)
{
    return static_cast<std::int32_t>(h) << 10 | w;
}

} // namespace tesselka::tiling
