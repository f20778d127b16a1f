#include "engine/tiling/tiling_state.h"

// The first stage: every concave corner of the picture, in the order of its vertex rows, so that
// the chords' sweep and the cuts' sweep meet a row's corners in order.
// They are counted before they are stored, so that the array is allocated once at its size and
// the memory it takes is asked for first (see Reserve); the same sweep faults the span planes'
// pages in on the threads that later write them.

namespace tesselka::tiling {

// Every array that grows with the picture is allocated at its count from the list of arrays
// (tiling_arrays.h) once that is known, so that none doubles on the way and the portions the
// tiling asks for hold as a bound.
// The corners of vertex row j into `out` (or only counted when `out` is null).
std::size_t TilingState::RowCorners(int j, Corner *out) const
{
    const std::int32_t *above = m_color + PixelIndex(0, j - 1);
    const std::int32_t *below = m_color + PixelIndex(0, j);
    std::size_t n = 0;
    for (int i = 1; i < m_w; ++i) {
        const std::int32_t nw = above[i - 1], ne = above[i], sw = below[i - 1], se = below[i];
        if (nw == ne && sw == se)
            continue; // no corner: all four alike, or a straight edge between rows
        Corner c{j, ColumnNumber(i), Direction::West, Direction::North};
        if (nw == ne && nw == sw)
            c = {j, ColumnNumber(i), Direction::West, Direction::North}; // SE odd
        else if (nw == ne && nw == se)
            c = {j, ColumnNumber(i), Direction::East, Direction::North}; // SW odd
        else if (nw == sw && nw == se)
            c = {j, ColumnNumber(i), Direction::West, Direction::South}; // NE odd
        else if (ne == sw && ne == se)
            c = {j, ColumnNumber(i), Direction::East, Direction::South}; // NW odd
        else
            continue;
        if (out)
            out[n] = c;
        ++n;
    }
    return n;
}

// Two sweeps over the rows, each shared out among the caller's threads in bands of rows:
// the corners of each row counted, then written at their row's place. Beside the counts the span
// planes are written, 0 as they are, a page on each thread at a time (see ZeroOnThreads): the
// threads fault their pages in side by side, each zeroed by the system on its way, where a
// later sweep that first read them would map the shared zero page and copy it on its first
// write, and where bands of a few rows each, four to a page, kept three threads of four waiting.
void TilingState::FindCorners()
{
    Allocate<ArrayName::RowStarts>(m_rowStart, std::size_t{0});
    const int bands = VertexBands();
    const auto band = [&](int b, bool write) {
        for (int j = BandFirst(b); j < BandEnd(b); ++j) {
            if (write) {
                RowCorners(j, m_corners.data() + m_rowStart[static_cast<std::size_t>(j)]);
            } else {
                m_rowStart[static_cast<std::size_t>(j) + 1] = RowCorners(j, nullptr);
            }
        }
    };
    if (bands > 0) {
        // The counts read the pixels alone, so that they run beside the planes' pages.
        BeginFreshBatch();
        ZeroOnThreads({m_colSpan, PixelIndex(0, m_h) * sizeof(std::int32_t), true});
        ZeroOnThreads({m_rowSpan, PixelIndex(0, m_h) * sizeof(std::int32_t), true});
        const long long sweep = static_cast<long long>(m_w) * (m_h - 1);
        EndFreshBatchBeside(
            bands, sweep, [&](int b) { band(b, false); },
            [&](int b) { Work(static_cast<long long>(BandEnd(b) - BandFirst(b)) * m_w); });
        const int workers = std::max(1, m_observer.Workers(sweep, bands));
        for (int j = 1; j <= m_h; ++j)
            m_rowStart[static_cast<std::size_t>(j)] += m_rowStart[static_cast<std::size_t>(j) - 1];
        // Exactly as many as there are: never more than the bound's one per inner vertex.
        const std::size_t corners = m_rowStart[static_cast<std::size_t>(m_h)];
        m_figures.corners = corners;
        {
            // Each corner ends one chord of each direction at the most, and a vertex is a
            // crossing of one chord of each.
            const std::uint64_t half = (corners + 1) / 2;
            const std::uint64_t vertices
                = (static_cast<std::uint64_t>(m_w) + 1) * (static_cast<std::uint64_t>(m_h) + 1);
            Reserve(Portion::Corners, LaterFigures(half, half, std::min(vertices, half * half)));
        }
        Allocate<ArrayName::Corners>(m_corners);
        // Many corners make many chords, whose steps may take longer than all the sweeps
        // (a second on 16 MP of dots): they get lines of their own, as many as two sweeps.
        if (m_corners.size() >= static_cast<std::size_t>(std::max(0, m_options.progressCorners))) {
            m_chordLines = 2 * m_h;
            m_lastLine += m_chordLines;
        }
        m_observer.ForChunks(
            bands, workers, [&](int b, int) { band(b, true); },
            [&](int b) {
                for (int j = BandFirst(b); j < BandEnd(b); ++j) {
                    m_observer.Work(m_w);
                    m_observer.Line(j - 1, m_lastLine);
                }
            });
    }
    m_stats.concaveCorners = static_cast<long long>(m_corners.size());
    RecordHeld();
}

} // namespace tesselka::tiling
