#include "engine/tiling/tiling_state.h"

// The cuts are drawn as bits in the ColSpan plane: the chosen chords first, then one cut from
// every concave corner still left, which gives as many cells either way (a cut never makes a
// concave corner). Each vertex row writes only the bits of the pixel row above it, so that bands
// of rows run side by side, their last rows afterwards.

namespace tesselka::tiling {

// Cuts along the vertex row of corner c in its horizontal direction, through the inside of its
// region, to the first vertex that has a boundary edge or lies on the picture's border.
// Reads and writes only the cut bits of the pixel row above the vertex row and reads the
// vertical cuts of the row below it. Returns the steps taken.
long long TilingState::CutAcross(const Corner &c)
{
    int i = c.i;
    const int j = c.j;
    long long steps = 0;
    bool ended = false;
    while (!ended) {
        ++steps;
        if (c.across == Direction::East) {
            m_colSpan[PixelIndex(i, j - 1)] |= kCutBelow;
            ++i;
            ended = i == m_w || Up(i, j) || Down(i, j) || Right(i, j);
        } else {
            m_colSpan[PixelIndex(i - 1, j - 1)] |= kCutBelow;
            --i;
            ended = i == 0 || Up(i, j) || Down(i, j) || Left(i, j);
        }
    }
    return steps;
}

// Whether a concave corner has a cut leaving it, so that it is no longer concave.
bool TilingState::Resolved(const Corner &c) const
{
    const bool across = c.across == Direction::West ? Left(c.i, c.j) : Right(c.i, c.j);
    const bool along = c.along == Direction::North ? Up(c.i, c.j) : Down(c.i, c.j);
    return across || along;
}

// Clears the marks of vertical chord v, chosen or not, and cuts along it when it is chosen,
// as soon as its group has chosen: it sets and clears bits of its own edges only, which no
// step reads until the horizontal cuts (and ColSpan's marks are read only to list the
// crossings). Returns the work.
long long TilingState::DrawVertical(std::size_t v)
{
    const Chord &c = m_vertical[v];
    for (int j = c.from; j <= c.to; ++j)
        m_colSpan[VertexWord(c.line, j)] = 0;
    if (m_vChosen[v]) {
        for (int j = c.from; j < c.to; ++j)
            m_colSpan[PixelIndex(c.line - 1, j)] |= kCutRight;
    }
    return static_cast<long long>(c.to - c.from) + 1;
}

// The chosen chords first, then one cut from every corner that no chord or cut has reached.
// Either way gives as many cells (a cut never makes a concave corner), and the guards come
// out alike either way on real pictures; the horizontal one runs along its row in memory.
void TilingState::DrawCuts()
{
    // The vertical chords are drawn already (see DrawVertical). Each vertex row by itself:
    // its horizontal chords and its corners' cuts set and read the bits of the pixel row
    // above it, and read the vertical cuts of the one below it, whose bits the next vertex
    // row sets. The bands of rows do all their rows but the last on the caller's threads,
    // then the last rows of all bands, no two of them neighbours; the cuts come out as in one
    // sweep.
    const int bands = VertexBands();
    std::vector<long long> bandWork(static_cast<std::size_t>(bands), 0);
    const auto drawRows = [&](int first, int end) {
        auto h = static_cast<std::size_t>(
            std::lower_bound(m_horizontal.begin(), m_horizontal.end(), first,
                             [](const Chord &c, int line) { return c.line < line; })
            - m_horizontal.begin());
        long long work = 0;
        for (int j = first; j < end; ++j) {
            for (; h < m_horizontal.size() && m_horizontal[h].line == j; ++h) {
                const Chord &c = m_horizontal[h];
                std::fill(m_rowSpan + VertexWord(c.from, j), m_rowSpan + VertexWord(c.to, j) + 1,
                          0);
                if (m_hChosen[h]) {
                    for (int i = c.from; i < c.to; ++i)
                        m_colSpan[PixelIndex(i, j - 1)] |= kCutBelow;
                }
                work += c.to - c.from + 1;
            }
            for (std::size_t k = m_rowStart[static_cast<std::size_t>(j)];
                 k < m_rowStart[static_cast<std::size_t>(j) + 1]; ++k) {
                ++work;
                if (!Resolved(m_corners[k]))
                    work += CutAcross(m_corners[k]);
            }
        }
        return work;
    };
    if (bands > 0) {
        // The cuts' steps miss the cache about as often as a sweep's pixels: on a flat picture
        // of large shapes they cross most of its rows, and counted as 8 steps a corner they had
        // half the threads.
        const long long units = std::max(static_cast<long long>(m_corners.size()) * 8,
                                         static_cast<long long>(m_w) * (m_h - 1));
        const int workers = std::max(1, m_observer.Workers(units, bands));
        for (const bool lastRows : {false, true}) {
            m_observer.ForChunks(
                bands, workers,
                [&](int b, int) {
                    const int first = lastRows ? BandEnd(b) - 1 : BandFirst(b);
                    const int end = lastRows ? BandEnd(b) : BandEnd(b) - 1;
                    bandWork[static_cast<std::size_t>(b)] = drawRows(first, end);
                },
                [&](int b) {
                    Work(bandWork[static_cast<std::size_t>(b)]);
                    ChordProgress(0.95 + 0.025 * (lastRows ? 2 : 1) * (b + 1) / bands);
                });
        }
    }
    m_stats.chosenChords = std::count(m_hChosen.begin(), m_hChosen.end(), 1)
        + std::count(m_vChosen.begin(), m_vChosen.end(), 1);
    RecordHeld(Bytes(bandWork));
    m_observer.Work(m_pendingWork);
    m_pendingWork = 0;
}

// The cuts are drawn: the guards need none of the corners and chords.
void TilingState::ReleaseChords()
{
    Free(m_corners);
    Free(m_horizontal);
    Free(m_vertical);
    Free(m_hChosen);
    Free(m_vChosen);
    Free(m_inPieces);
    Free(m_vPieceMatch);
    Free(m_vNumberInGroup);
    Free(m_groupAdj);
}

} // namespace tesselka::tiling
