#include "engine/tiling/tiling_state.h"

// Chords join two concave corners along a line through their region. They are found from their
// west or north end by walks that never overlap, so that the stage is linear in the picture, and
// their crossings are not stored as a list: each chord's number is marked along it in a span plane
// and read back where a later stage needs it, which costs no memory of its own and keeps the
// crossings in the order of the picture's rows and columns.

namespace tesselka::tiling {

// Whether the vertex (i, j) is a concave corner: three of its four pixels alike, read from the
// pixels themselves, which a walk has just read beside it (a search of the row's corners missed
// the cache on every chord's end, a twentieth of the tiling's time on 16 MP of dots).
bool TilingState::IsCorner(int i, int j) const
{
    if (i <= 0 || i >= m_w || j <= 0 || j >= m_h)
        return false;
    const std::int32_t *above = m_color + PixelIndex(i - 1, j - 1);
    const std::int32_t *below = above + m_w;
    const std::int32_t nw = above[0], ne = above[1], sw = below[0], se = below[1];
    if (nw == ne && sw == se)
        return false; // all four alike, or a straight edge between rows
    return (nw == ne && (nw == sw || nw == se)) || (sw == se && (sw == nw || sw == ne));
}

// Where a walk east along the vertex row j from the concave corner (i, j) ends, before any
// cut is drawn: at the first vertex where the pixels above or below the row change colour.
int TilingState::EndEast(int i, int j, long long &work) const
{
    const std::int32_t *above = m_color + PixelIndex(0, j - 1);
    const std::int32_t *below = m_color + PixelIndex(0, j);
    const std::int32_t inside = above[i]; // the corner's region: the pixels east of it
    const int start = i;
    while (i < m_w && above[i] == inside && below[i] == inside)
        ++i;
    work += i - start;
    return i;
}

// The same down the column line i from the concave corner (i, j): the first vertex row where
// the pixels left or right of the line change colour.
int TilingState::EndSouth(int i, int j, long long &work) const
{
    const std::int32_t inside = m_color[PixelIndex(i, j)]; // the pixels south of the corner
    const int start = j;
    for (++j; j < m_h; ++j) {
        const std::size_t p = PixelIndex(i, j);
        if (m_color[p - 1] != inside || m_color[p] != inside)
            break;
    }
    work += j - start;
    return j;
}

// Every chord is found from its west or north end. A walk from a concave corner that ends at
// another one has come along an edge inside the region, so the corner it meets is concave
// towards it: the two make a chord. Walks along one line never overlap (each ends at the next
// vertex with a boundary, and every corner has one), so the walks are linear in the picture.
// Two sweeps over bands of vertex rows on the caller's threads: the walks from each band's
// corners, with the far end of each chord noted at its corner's word in a span plane
// (horizontal in ColSpan, vertical in RowSpan, both still 0) and the chords counted;
// then each band's chords written at its place, the planes cleared again on the way. The
// horizontal chords come out by row and column, the vertical ones by top row and column.
void TilingState::FindChords()
{
    const int bands = VertexBands();
    std::vector<std::size_t> hFirst(static_cast<std::size_t>(bands) + 1, 0);
    std::vector<std::size_t> vFirst(static_cast<std::size_t>(bands) + 1, 0);
    std::vector<long long> bandWork(static_cast<std::size_t>(bands), 0);
    std::vector<long long> bandVertices(static_cast<std::size_t>(bands), 0);
    m_chordVertices = 0;
    if (bands > 0) {
        const int workers
            = std::max(1, m_observer.Workers(static_cast<long long>(m_w) * (m_h - 1), bands));
        m_observer.ForChunks(
            bands, workers,
            [&](int b, int) {
                long long work = 0, vertices = 0;
                std::size_t nh = 0, nv = 0;
                for (int j = BandFirst(b); j < BandEnd(b); ++j) {
                    for (std::size_t k = m_rowStart[static_cast<std::size_t>(j)];
                         k < m_rowStart[static_cast<std::size_t>(j) + 1]; ++k) {
                        const Corner &c = m_corners[k];
                        work += 1;
                        if (c.across == Direction::East) {
                            const int end = EndEast(c.i, j, work);
                            if (end < m_w && IsCorner(end, j)) {
                                m_colSpan[VertexWord(c.i, j)] = end;
                                ++nh;
                                vertices += end - c.i + 1;
                            }
                        }
                        if (c.along == Direction::South) {
                            const int end = EndSouth(c.i, j, work);
                            if (end < m_h && IsCorner(c.i, end)) {
                                m_rowSpan[VertexWord(c.i, j)] = end;
                                ++nv;
                                vertices += end - j + 1;
                            }
                        }
                    }
                }
                hFirst[static_cast<std::size_t>(b) + 1] = nh;
                vFirst[static_cast<std::size_t>(b) + 1] = nv;
                bandWork[static_cast<std::size_t>(b)] = work;
                bandVertices[static_cast<std::size_t>(b)] = vertices;
            },
            [&](int b) {
                Work(bandWork[static_cast<std::size_t>(b)]);
                m_chordVertices += bandVertices[static_cast<std::size_t>(b)];
                ChordProgress(0.04 * (b + 1) / bands);
            });
        for (std::size_t b = 0; b < static_cast<std::size_t>(bands); ++b) {
            hFirst[b + 1] += hFirst[b];
            vFirst[b + 1] += vFirst[b];
        }
        // Exactly as many as there are: a chord joins a corner facing east (south) to one
        // facing west (north), and no corner ends two chords of one direction.
        // A crossing is a vertex of a chord of each direction.
        m_figures.horizontal = hFirst[static_cast<std::size_t>(bands)];
        m_figures.vertical = vFirst[static_cast<std::size_t>(bands)];
        Reserve(
            Portion::Chords,
            LaterFigures(m_figures.horizontal, m_figures.vertical,
                         std::min<std::uint64_t>(static_cast<std::uint64_t>(m_chordVertices) / 2,
                                                 m_figures.horizontal * m_figures.vertical)));
        BeginFreshBatch();
        Allocate<ArrayName::Horizontal>(m_horizontal);
        Allocate<ArrayName::Vertical>(m_vertical);
        EndFreshBatch();
        m_observer.ForChunks(
            bands, workers,
            [&](int b, int) {
                std::size_t h = hFirst[static_cast<std::size_t>(b)];
                std::size_t v = vFirst[static_cast<std::size_t>(b)];
                for (std::size_t k = m_rowStart[static_cast<std::size_t>(BandFirst(b))];
                     k < m_rowStart[static_cast<std::size_t>(BandEnd(b))]; ++k) {
                    const Corner &c = m_corners[k];
                    std::int32_t &east = m_colSpan[VertexWord(c.i, c.j)];
                    if (east != 0) {
                        m_horizontal[h++] = {c.j, c.i, east};
                        east = 0;
                    }
                    std::int32_t &south = m_rowSpan[VertexWord(c.i, c.j)];
                    if (south != 0) {
                        m_vertical[v++] = {c.i, c.j, south};
                        south = 0;
                    }
                }
            },
            [&](int b) {
                Work(static_cast<long long>(m_rowStart[static_cast<std::size_t>(BandEnd(b))]
                                            - m_rowStart[static_cast<std::size_t>(BandFirst(b))]));
            });
    }
    m_stats.chords = static_cast<long long>(m_horizontal.size() + m_vertical.size());
    RecordHeld(Bytes(hFirst) + Bytes(vFirst) + Bytes(bandWork) + Bytes(bandVertices));
    ChordProgress(0.05);
    FindCrossings();
    ChordProgress(0.1);
}

// A horizontal and a vertical chord cross when they share a vertex, an end included; a vertex
// belongs to at most one chord of each direction, so that no two chords of one direction
// touch the same word of a plane. Each chord's number + 1 is written at its vertices, the
// horizontal ones' in RowSpan and the vertical ones' in ColSpan, and each chord's crossings
// are read from the other plane along it wherever they are needed: by column for a
// horizontal chord, by row, which is the order of the horizontal chords, for a vertical one.
// Only the chords of one group ever read or clear each other's marks. The marks stay until
// the cuts are drawn, which clear them (see DrawVertical and DrawCuts).
void TilingState::FindCrossings()
{
    ForEveryChord(
        m_chordVertices,
        [&](std::size_t h) {
            const Chord &c = m_horizontal[h];
            for (int i = c.from; i <= c.to; ++i)
                m_rowSpan[VertexWord(i, c.line)] = static_cast<std::int32_t>(h) + 1;
            return static_cast<long long>(c.to - c.from) + 1;
        },
        [&](std::size_t v) {
            const Chord &c = m_vertical[v];
            for (int j = c.from; j <= c.to; ++j)
                m_colSpan[VertexWord(c.line, j)] = static_cast<std::int32_t>(v) + 1;
            return static_cast<long long>(c.to - c.from) + 1;
        });
    RecordHeld();
}

} // namespace tesselka::tiling
