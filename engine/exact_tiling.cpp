#include "engine/exact_tiling.h"

#include "engine/large_block.h"
#include "engine/shared_union_find.h"
#include "engine/tiling/bipartite_matching.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>
#include <tuple>
#include <vector>

namespace tesselka {

namespace {

// The picture is cut along the edges between pixels. A vertex (i, j) is the corner shared by the
// pixels (i - 1, j - 1), (i, j - 1), (i - 1, j) and (i, j), for i from 0 to width and j from 0 to
// height. An edge is a boundary when the pixels on its two sides differ in colour, or once it has
// been cut; the cells are what the boundaries enclose. While the cuts are drawn, the bits below
// live in the ColSpan plane, one pair per pixel, for the edges on its right and below it.
constexpr std::int32_t kCutRight = 1;
constexpr std::int32_t kCutBelow = 2;

enum class Direction : std::uint8_t { East, West, South, North };

// A concave corner: a vertex where three of the four pixels have one colour and the fourth
// another. It is the corner of no rectangle until a cut leaves it in one of the two directions
// that carry on the boundary edges meeting there, away from the odd pixel.
struct Corner
{
    int j;
    std::int16_t i;   // a picture is at most 32768 pixels wide
    Direction across; // the horizontal cut's direction
    Direction along;  // the vertical cut's direction
};

// A segment between two concave corners through the inside of their region, on the line j
// (horizontal) or i (vertical), from `from` to `to`.
struct Chord
{
    int line, from, to;
};

// What cutting groups into pieces takes (see SplitHugeGroups): which chords are cut, the
// vertical ones' matches, the groups' links again (for a moment beside the old ones), and
// König's steps over the pieces: the chords reached, in the step and in its chunks' lists.
std::uint64_t SplitBytes(std::uint64_t nh, std::uint64_t nv)
{
    constexpr std::uint64_t kInt = sizeof(int);
    return (nh + nv) + nv * kInt + (nh + nv) * kInt + 2 * nh * kInt
        + (nh / 512 + 2) * (sizeof(long long) + sizeof(std::vector<int>));
}

std::int16_t Short(int i)
{
    return static_cast<std::int16_t>(i);
}

class Tiler
{
public:
    Tiler(const std::int32_t *color, int width, int height, std::int32_t *colSpan,
          std::int32_t *rowSpan, TilingObserver &observer, const ExactTilingOptions &options)
        : m_color(color), m_w(width), m_h(height), m_colSpan(colSpan), m_rowSpan(rowSpan),
          m_observer(observer), m_options(options), m_lastLine(2 * height - 1)
    {
        while (m_pieceShift < 15 && (2 << m_pieceShift) <= m_options.splitPieceSide)
            ++m_pieceShift;
    }

    ExactTilingStats Run()
    {
        m_chordLine = m_h - 2;
        FindCorners();
        FindChords();
        ChooseChords();
        DrawCuts();
        ReleaseChords();
        m_observer.Line(m_h - 1 + m_chordLines, m_lastLine);
        WriteCells();
        if (m_options.guards) {
            MeetColumnGuards();
            MeetRowGuards();
        }
        m_stats.cells = m_cells;
        m_observer.Line(m_lastLine, m_lastLine);
        return m_stats;
    }

private:
    std::size_t P(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_w)
            + static_cast<std::size_t>(x);
    }
    // The edge between (x, y) and (x + 1, y), and the one between (x, y) and (x, y + 1).
    bool RightBound(int x, int y) const
    {
        const std::size_t p = P(x, y);
        return m_color[p] != m_color[p + 1] || (m_colSpan[p] & kCutRight) != 0;
    }
    bool BelowBound(int x, int y) const
    {
        const std::size_t p = P(x, y);
        return m_color[p] != m_color[p + static_cast<std::size_t>(m_w)]
            || (m_colSpan[p] & kCutBelow) != 0;
    }
    // The four edges at an inner vertex.
    bool Up(int i, int j) const { return RightBound(i - 1, j - 1); }
    bool Down(int i, int j) const { return RightBound(i - 1, j); }
    bool Left(int i, int j) const { return BelowBound(i - 1, j - 1); }
    bool Right(int i, int j) const { return BelowBound(i, j - 1); }

    // Cuts along the vertex row of corner c in its horizontal direction, through the inside of its
    // region, to the first vertex that has a boundary edge or lies on the picture's border.
    // Reads and writes only the cut bits of the pixel row above the vertex row and reads the
    // vertical cuts of the row below it. Returns the steps taken.
    long long CutAcross(const Corner &c)
    {
        int i = c.i;
        const int j = c.j;
        long long steps = 0;
        bool ended = false;
        while (!ended) {
            ++steps;
            if (c.across == Direction::East) {
                m_colSpan[P(i, j - 1)] |= kCutBelow;
                ++i;
                ended = i == m_w || Up(i, j) || Down(i, j) || Right(i, j);
            } else {
                m_colSpan[P(i - 1, j - 1)] |= kCutBelow;
                --i;
                ended = i == 0 || Up(i, j) || Down(i, j) || Left(i, j);
            }
        }
        return steps;
    }

    // Whether a concave corner has a cut leaving it, so that it is no longer concave.
    bool Resolved(const Corner &c) const
    {
        const bool across = c.across == Direction::West ? Left(c.i, c.j) : Right(c.i, c.j);
        const bool along = c.along == Direction::North ? Up(c.i, c.j) : Down(c.i, c.j);
        return across || along;
    }

    // Moves the progress to `share` (0 to 1) of the chords' steps, on the caller's thread.
    void ChordProgress(double share)
    {
        if (m_chordLines == 0)
            return;
        const int line = m_h - 1
            + std::clamp(static_cast<int>(share * m_chordLines), 0, m_chordLines - 1);
        if (line > m_chordLine) {
            m_chordLine = line;
            m_observer.Line(line, m_lastLine);
        }
    }

    // The memory of the tiling in three portions, each asked for before it is allocated, with
    // what is known by then: so the run refuses only a picture whose own corners and chords do
    // not fit, and with the sum of what they take (within a few percent on pictures of dots,
    // lattices and noise), not with the worst case of its size, which is 1.5 to 4 times that.
    // Nothing is freed between the portions, so what it holds is what it has asked for so far.
    // `later` is the most the portions after this one may take, as far as the counts so far
    // tell, so that a refusal can name what would be enough.
    void Reserve(std::uint64_t more, std::uint64_t later)
    {
        if (m_stats.reservedBytes == 0)
            m_stats.reservedBytes = Bytes(m_rowStart);
        m_observer.Reserve(m_stats.reservedBytes, more, m_stats.reservedBytes + more + later);
        m_stats.reservedBytes += more;
    }

    // The most the chords' portions may take for nh horizontal and nv vertical chords with
    // `crossings` crossings at most: cutting the groups, when they can be large enough, and the
    // matchings with every chord in a thread's lists.
    std::uint64_t LaterChordBytes(std::uint64_t nh, std::uint64_t nv, std::uint64_t crossings) const
    {
        const bool split = nh + nv > static_cast<std::uint64_t>(std::max(2, m_options.splitGroupChords));
        return (split ? SplitBytes(nh, nv) : 0) + MatchingBytes(nh, nv, crossings, nh + nv);
    }

    // The corners, and the bands' tables of the chords' sweeps.
    static std::uint64_t CornerBytes(std::size_t corners, int bands)
    {
        return LargeBlockBytes(corners * sizeof(Corner))
            + 4 * (static_cast<std::uint64_t>(bands) + 1) * sizeof(long long);
    }

    // The chords, and the tables over all chords that ChooseChords takes before it counts the
    // groups: chosen, the vertical ones' numbers in their groups, the groups' links, each
    // horizontal chord's crossings, its group's size and its crossings' start, and the chunks'
    // work of the sweeps over the chords.
    std::uint64_t ChordBytes(std::size_t nh, std::size_t nv) const
    {
        constexpr std::uint64_t kInt = sizeof(int);
        return LargeBlockBytes(nh * sizeof(Chord)) + LargeBlockBytes(nv * sizeof(Chord))
            + (nh + nv) + LargeBlockBytes(nv * kInt) + (nh + nv) * kInt
            + nh * (2 * kInt + sizeof(std::size_t))
            + (static_cast<std::uint64_t>(ChunksOf(nh) + ChunksOf(nv)) + 2) * sizeof(long long);
    }

    // What the matchings take once the groups are counted: each group's crossings, seen, the
    // chunks' tables, and each thread's work lists, as long as the largest group it may get
    // (no more together than the largest groups, one a thread).
    std::uint64_t MatchingBytes(const std::vector<int> &groupSize,
                                const std::vector<std::size_t> &crossingsOf) const
    {
        const std::uint64_t nh = m_horizontal.size(), nv = m_vertical.size();
        std::uint64_t crossings = 0;
        for (const std::size_t c : crossingsOf)
            crossings += c;
        // The `workers` largest groups.
        std::vector<int> largest(static_cast<std::size_t>(Workers(nh, nv, crossings)), 0);
        for (const int size : groupSize) {
            if (size > largest.front()) {
                std::pop_heap(largest.begin(), largest.end(), std::greater<>());
                largest.back() = size;
                std::push_heap(largest.begin(), largest.end(), std::greater<>());
            }
        }
        std::uint64_t listed = 0;
        for (const int size : largest)
            listed += static_cast<std::uint64_t>(size);
        return MatchingBytes(nh, nv, crossings, std::min(listed, nh + nv));
    }

    // The threads the matchings may get.
    int Workers(std::uint64_t nh, std::uint64_t nv, std::uint64_t crossings) const
    {
        return std::max(1, m_observer.Workers(static_cast<long long>(nh + nv + crossings) * 4,
                                              std::numeric_limits<int>::max()));
    }

    // The same for `listed` chords in the threads' lists at once.
    std::uint64_t MatchingBytes(std::uint64_t nh, std::uint64_t nv, std::uint64_t crossings,
                                std::uint64_t listed) const
    {
        constexpr std::uint64_t kInt = sizeof(int);
        const int workers = Workers(nh, nv, crossings);
        // Per chord of a thread's lists: the group's chords, its crossings' start, match,
        // distance, next crossing, reached, the queue and the two stacks.
        constexpr std::uint64_t kListed = 9 * kInt + 1;
        const std::uint64_t chunks = (nh + nv) / std::max<std::size_t>(1, ChordsPerChunk() / 4) + nh / 64 + 2;
        std::uint64_t bytes = LargeBlockBytes(crossings * kInt) + (nh + nv)
            + chunks * (kInt + sizeof(long long)) + listed * kListed
            + static_cast<std::uint64_t>(workers) * sizeof(Scratch);
        return bytes;
    }

    // Hands work to the observer in portions, so that a yield costs little per step.
    void Work(long long units)
    {
        m_pendingWork += units;
        if (m_pendingWork >= 4096) {
            m_observer.Work(m_pendingWork);
            m_pendingWork = 0;
        }
    }

    // The bytes the vectors hold now, plus `more` held elsewhere, into the peak.
    void Note(std::size_t more = 0)
    {
        std::size_t held = more + Bytes(m_corners) + Bytes(m_rowStart) + Bytes(m_horizontal)
            + Bytes(m_vertical) + Bytes(m_hChosen)
            + Bytes(m_vChosen) + Bytes(m_split) + Bytes(m_partnerV) + Bytes(m_vLocal) + Bytes(m_groupAdj) + Bytes(m_columnGuard)
            + Bytes(m_rowGuard);
        m_stats.peakBytes = std::max<std::uint64_t>(m_stats.peakBytes, held);
    }
    template<typename T>
    static std::size_t Bytes(const std::vector<T> &v)
    {
        return v.capacity() * sizeof(T);
    }
    template<typename T>
    static std::size_t Bytes(const LargeArray<T> &v)
    {
        return LargeBlockBytes(v.capacity() * sizeof(T));
    }

    // Every vector that can grow with the picture is reserved at its largest size once its
    // count is known, so that none doubles on the way and ExactTilingBytes holds as a bound.
    // The corners of vertex row j into `out` (or only counted when `out` is null).
    std::size_t RowCorners(int j, Corner *out) const
    {
        const std::int32_t *above = m_color + P(0, j - 1);
        const std::int32_t *below = m_color + P(0, j);
        std::size_t n = 0;
        for (int i = 1; i < m_w; ++i) {
            const std::int32_t nw = above[i - 1], ne = above[i], sw = below[i - 1], se = below[i];
            if (nw == ne && sw == se)
                continue; // no corner: all four alike, or a straight edge between rows
            Corner c{j, Short(i), Direction::West, Direction::North};
            if (nw == ne && nw == sw)
                c = {j, Short(i), Direction::West, Direction::North}; // SE odd
            else if (nw == ne && nw == se)
                c = {j, Short(i), Direction::East, Direction::North}; // SW odd
            else if (nw == sw && nw == se)
                c = {j, Short(i), Direction::West, Direction::South}; // NE odd
            else if (ne == sw && ne == se)
                c = {j, Short(i), Direction::East, Direction::South}; // NW odd
            else
                continue;
            if (out)
                out[n] = c;
            ++n;
        }
        return n;
    }

    // Two sweeps over the rows, each shared out among the caller's threads in bands of rows:
    // the corners of each row counted, then written at their row's place. The first sweep also
    // writes the span planes' first words, 0 as they are: rows shared out among the threads fault
    // their pages in side by side, each zeroed by the system on its way, where a later sweep that
    // first read them would map the shared zero page and copy it on its first write.
    void FindCorners()
    {
        m_rowStart.assign(static_cast<std::size_t>(m_h) + 1, 0);
        const int bands = VertexBands();
        const auto band = [&](int b, bool write) {
            if (!write) {
                const std::size_t first = P(0, BandFirst(b) - 1);
                const std::size_t end = P(0, BandEnd(b) == m_h ? m_h : BandEnd(b) - 1);
                std::fill(m_colSpan + first, m_colSpan + end, 0);
                std::fill(m_rowSpan + first, m_rowSpan + end, 0);
            }
            for (int j = BandFirst(b); j < BandEnd(b); ++j) {
                if (write) {
                    RowCorners(j, m_corners.data() + m_rowStart[static_cast<std::size_t>(j)]);
                } else {
                    m_rowStart[static_cast<std::size_t>(j) + 1] = RowCorners(j, nullptr);
                }
            }
        };
        if (bands > 0) {
            const int workers = std::max(
                1, m_observer.Workers(static_cast<long long>(m_w) * (m_h - 1), bands));
            m_observer.ForChunks(
                bands, workers, [&](int b, int) { band(b, false); },
                [&](int b) { Work(static_cast<long long>(BandEnd(b) - BandFirst(b)) * m_w); });
            for (int j = 1; j <= m_h; ++j)
                m_rowStart[static_cast<std::size_t>(j)] += m_rowStart[static_cast<std::size_t>(j) - 1];
            // Exactly as many as there are: never more than the bound's one per inner vertex.
            const std::size_t corners = m_rowStart[static_cast<std::size_t>(m_h)];
            {
            // Each corner ends one chord of each direction at the most, and a vertex is a
            // crossing of one chord of each.
            const std::uint64_t half = (corners + 1) / 2;
            const std::uint64_t vertices
                = (static_cast<std::uint64_t>(m_w) + 1) * (static_cast<std::uint64_t>(m_h) + 1);
            Reserve(CornerBytes(corners, bands),
                    ChordBytes(half, half) + LaterChordBytes(half, half, std::min(vertices, half * half)));
        }
            m_corners.resize(corners);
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
        Note();
    }

    // The concave corner at vertex (i, j), if there is one.
    bool IsCorner(int i, int j) const
    {
        if (j <= 0 || j >= m_h)
            return false;
        const auto first = m_corners.begin()
            + static_cast<std::ptrdiff_t>(m_rowStart[static_cast<std::size_t>(j)]);
        const auto last = m_corners.begin()
            + static_cast<std::ptrdiff_t>(m_rowStart[static_cast<std::size_t>(j) + 1]);
        const auto at = std::lower_bound(first, last, i,
                                         [](const Corner &c, int column) { return c.i < column; });
        return at != last && at->i == i;
    }

    // Where a walk east along the vertex row j from the concave corner (i, j) ends, before any
    // cut is drawn: at the first vertex where the pixels above or below the row change colour.
    int EndEast(int i, int j, long long &work) const
    {
        const std::int32_t *above = m_color + P(0, j - 1);
        const std::int32_t *below = m_color + P(0, j);
        const std::int32_t inside = above[i]; // the corner's region: the pixels east of it
        const int start = i;
        while (i < m_w && above[i] == inside && below[i] == inside)
            ++i;
        work += i - start;
        return i;
    }

    // The same down the column line i from the concave corner (i, j): the first vertex row where
    // the pixels left or right of the line change colour.
    int EndSouth(int i, int j, long long &work) const
    {
        const std::int32_t inside = m_color[P(i, j)]; // the pixels south of the corner
        const int start = j;
        for (++j; j < m_h; ++j) {
            const std::size_t p = P(i, j);
            if (m_color[p - 1] != inside || m_color[p] != inside)
                break;
        }
        work += j - start;
        return j;
    }

    // The vertex rows 1 to m_h - 1, where the corners are, in bands for the sweeps that threads
    // share. A band holds at least two rows unless the picture has only one vertex row, so that
    // the last rows of two bands are never neighbours (see DrawCuts); the last band takes the
    // rows left over.
    int RowsPerBand() const { return std::max(2, m_options.bandPixels / m_w); }
    int VertexBands() const { return m_h > 1 ? std::max(1, (m_h - 1) / RowsPerBand()) : 0; }
    int BandFirst(int band) const { return 1 + band * RowsPerBand(); }
    int BandEnd(int band) const
    {
        return band == VertexBands() - 1 ? m_h : BandFirst(band) + RowsPerBand();
    }

    // The word of the vertex (i, j), which is inner, in a plane of the picture's size: the pixel
    // north-west of it.
    std::size_t V(int i, int j) const { return P(i - 1, j - 1); }

    // Every chord is found from its west or north end. A walk from a concave corner that ends at
    // another one has come along an edge inside the region, so the corner it meets is concave
    // towards it: the two make a chord. Walks along one line never overlap (each ends at the next
    // vertex with a boundary, and every corner has one), so the walks are linear in the picture.
    // Two sweeps over bands of vertex rows on the caller's threads: the walks from each band's
    // corners, with the far end of each chord noted at its corner's word in a span plane
    // (horizontal in ColSpan, vertical in RowSpan, both still 0) and the chords counted;
    // then each band's chords written at its place, the planes cleared again on the way. The
    // horizontal chords come out by row and column, the vertical ones by top row and column.
    void FindChords()
    {
        const int bands = VertexBands();
        std::vector<std::size_t> hFirst(static_cast<std::size_t>(bands) + 1, 0);
        std::vector<std::size_t> vFirst(static_cast<std::size_t>(bands) + 1, 0);
        std::vector<long long> bandWork(static_cast<std::size_t>(bands), 0);
        std::vector<long long> bandVertices(static_cast<std::size_t>(bands), 0);
        m_chordVertices = 0;
        if (bands > 0) {
            const int workers = std::max(
                1, m_observer.Workers(static_cast<long long>(m_w) * (m_h - 1), bands));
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
                                    m_colSpan[V(c.i, j)] = end;
                                    ++nh;
                                    vertices += end - c.i + 1;
                                }
                            }
                            if (c.along == Direction::South) {
                                const int end = EndSouth(c.i, j, work);
                                if (end < m_h && IsCorner(c.i, end)) {
                                    m_rowSpan[V(c.i, j)] = end;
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
            Reserve(ChordBytes(hFirst[static_cast<std::size_t>(bands)],
                               vFirst[static_cast<std::size_t>(bands)]),
                    LaterChordBytes(hFirst[static_cast<std::size_t>(bands)],
                                    vFirst[static_cast<std::size_t>(bands)],
                                    std::min<std::uint64_t>(
                                        static_cast<std::uint64_t>(m_chordVertices) / 2,
                                        static_cast<std::uint64_t>(hFirst[static_cast<std::size_t>(bands)])
                                            * vFirst[static_cast<std::size_t>(bands)])));
            m_horizontal.resize(hFirst[static_cast<std::size_t>(bands)]);
            m_vertical.resize(vFirst[static_cast<std::size_t>(bands)]);
            m_observer.ForChunks(
                bands, workers,
                [&](int b, int) {
                    std::size_t h = hFirst[static_cast<std::size_t>(b)];
                    std::size_t v = vFirst[static_cast<std::size_t>(b)];
                    for (std::size_t k = m_rowStart[static_cast<std::size_t>(BandFirst(b))];
                         k < m_rowStart[static_cast<std::size_t>(BandEnd(b))]; ++k) {
                        const Corner &c = m_corners[k];
                        std::int32_t &east = m_colSpan[V(c.i, c.j)];
                        if (east != 0) {
                            m_horizontal[h++] = {c.j, c.i, east};
                            east = 0;
                        }
                        std::int32_t &south = m_rowSpan[V(c.i, c.j)];
                        if (south != 0) {
                            m_vertical[v++] = {c.i, c.j, south};
                            south = 0;
                        }
                    }
                },
                [&](int b) {
                    Work(static_cast<long long>(
                        m_rowStart[static_cast<std::size_t>(BandEnd(b))]
                        - m_rowStart[static_cast<std::size_t>(BandFirst(b))]));
                });
        }
        m_stats.chords = static_cast<long long>(m_horizontal.size() + m_vertical.size());
        Note(Bytes(hFirst) + Bytes(vFirst) + Bytes(bandWork) + Bytes(bandVertices));
        ChordProgress(0.05);
        FindCrossings();
        ChordProgress(0.1);
    }

    // Chunks of chords for the steps that threads share chord by chord: the horizontal chords'
    // chunks, then the vertical ones'.
    std::size_t ChordsPerChunk() const
    {
        return static_cast<std::size_t>(std::max(1, m_options.chunkChords));
    }
    int ChunksOf(std::size_t chords) const
    {
        return static_cast<int>((chords + ChordsPerChunk() - 1) / ChordsPerChunk());
    }

    // Calls horizontal(h) for every horizontal chord and vertical(v) for every vertical one, in
    // chunks on the caller's threads (`units` the work of all of them, about); each returns its
    // work, made into yields as the chunks are reported in order.
    template<typename H, typename Vt>
    void ForEveryChord(long long units, H horizontal, Vt vertical)
    {
        ForChords(units, m_horizontal.size(), m_vertical.size(), horizontal, vertical);
    }
    template<typename H>
    void ForEveryHorizontalChord(long long units, H horizontal)
    {
        ForChords(units, m_horizontal.size(), 0, horizontal, [](std::size_t) { return 0LL; });
    }
    // The same for the first nh horizontal and nv vertical chords.
    template<typename H, typename Vt>
    void ForChords(long long units, std::size_t nh, std::size_t nv, H horizontal, Vt vertical)
    {
        const int hChunks = ChunksOf(nh);
        const int chunks = hChunks + ChunksOf(nv);
        if (chunks == 0)
            return;
        std::vector<long long> chunkWork(static_cast<std::size_t>(chunks), 0);
        const int workers = std::max(1, m_observer.Workers(units, chunks));
        m_observer.ForChunks(
            chunks, workers,
            [&](int chunk, int) {
                const bool across = chunk < hChunks;
                const std::size_t first
                    = static_cast<std::size_t>(across ? chunk : chunk - hChunks) * ChordsPerChunk();
                const std::size_t last = std::min(first + ChordsPerChunk(), across ? nh : nv);
                long long work = 0;
                for (std::size_t k = first; k < last; ++k)
                    work += across ? horizontal(k) : vertical(k);
                chunkWork[static_cast<std::size_t>(chunk)] = work;
            },
            [&](int chunk) { Work(chunkWork[static_cast<std::size_t>(chunk)]); });
        Note(Bytes(chunkWork));
    }

    // A horizontal and a vertical chord cross when they share a vertex, an end included; a vertex
    // belongs to at most one chord of each direction, so that no two chords of one direction
    // touch the same word of a plane. Each chord's number + 1 is written at its vertices, the
    // horizontal ones' in RowSpan and the vertical ones' in ColSpan, and each chord's crossings
    // are read from the other plane along it wherever they are needed: by column for a
    // horizontal chord, by row, which is the order of the horizontal chords, for a vertical one.
    // Only the chords of one group ever read or clear each other's marks. The marks stay until
    // the cuts are drawn, which clear them (see DrawVertical and DrawCuts).
    void FindCrossings()
    {
        ForEveryChord(
            m_chordVertices,
            [&](std::size_t h) {
                const Chord &c = m_horizontal[h];
                for (int i = c.from; i <= c.to; ++i)
                    m_rowSpan[V(i, c.line)] = static_cast<std::int32_t>(h) + 1;
                return static_cast<long long>(c.to - c.from) + 1;
            },
            [&](std::size_t v) {
                const Chord &c = m_vertical[v];
                for (int j = c.from; j <= c.to; ++j)
                    m_colSpan[V(c.line, j)] = static_cast<std::int32_t>(v) + 1;
                return static_cast<long long>(c.to - c.from) + 1;
            });
        Note();
    }

    // Calls f(v) for every vertical chord v that crosses horizontal chord h, by column, while the
    // crossings' marks are in the planes; returns the work.
    template<typename F>
    long long ForCrossingsOfHorizontal(std::size_t h, F f) const
    {
        const Chord &c = m_horizontal[h];
        for (int i = c.from; i <= c.to; ++i) {
            const std::int32_t mark = m_colSpan[V(i, c.line)];
            if (mark != 0)
                f(mark - 1);
        }
        return static_cast<long long>(c.to - c.from) + 1;
    }

    // Calls f(h) for every horizontal chord h that crosses vertical chord v, by row, while the
    // crossings' marks are in the planes; returns the work.
    template<typename F>
    long long ForCrossingsOfVertical(std::size_t v, F f) const
    {
        const Chord &c = m_vertical[v];
        for (int j = c.from; j <= c.to; ++j) {
            const std::int32_t mark = m_rowSpan[V(c.line, j)];
            if (mark != 0)
                f(mark - 1);
        }
        return static_cast<long long>(c.to - c.from) + 1;
    }

    // The chords to draw: per group of crossing chords (a connected part of the crossing graph),
    // the largest set of which no two cross. The groups are found by joining the two ends of
    // every crossing on the caller's threads, each group's root its first horizontal chord (a
    // group of two or more chords holds both kinds, and the horizontal ones come first). Their
    // matchings touch only their own chords, so they run in chunks of roots on the caller's
    // threads, each thread with work lists of its own; each group's chords are listed from its
    // root by a walk over the crossings, in the order of a walk over all of them one after
    // another, so the groups come out as they would on one thread.
    void ChooseChords()
    {
        const std::size_t nh = m_horizontal.size(), nv = m_vertical.size();
        m_hChosen.assign(nh, 0);
        m_vChosen.assign(nv, 0);
        m_vLocal.resize(nv);
        // Horizontal chord h is node h, vertical chord v node nh + v.
        SharedUnionFind groups(nh + nv);
        // A chord without crossings is drawn; a vertical one at once (see DrawVertical).
        std::vector<int> crossings(nh, 0); // each horizontal chord's
        ForEveryChord(
            m_chordVertices,
            [&](std::size_t h) {
                const long long work = ForCrossingsOfHorizontal(h, [&](int v) {
                    groups.Unite(static_cast<int>(h), static_cast<int>(nh) + v);
                    ++crossings[h];
                });
                if (crossings[h] == 0)
                    m_hChosen[h] = 1;
                return work;
            },
            [&](std::size_t v) {
                bool crossed = false;
                long long work = ForCrossingsOfVertical(v, [&](int) { crossed = true; });
                if (!crossed) {
                    m_vChosen[v] = 1;
                    work += DrawVertical(v);
                }
                return work;
            });
        // Each group's size at its root, then chunks of whole groups, by their roots, of about a
        // quarter of ChordsPerChunk() chords each: a group's matching takes many rounds over its
        // chords, and a chunk of two large groups would be the last one to finish. Each group's
        // crossings go to its own part of m_groupAdj, by their roots' order: the matchings'
        // lists, written by the threads side by side and never grown.
        ChordProgress(0.2);
        std::vector<int> groupSize(nh, 0);
        std::vector<std::size_t> groupAdjStart(nh, 0);
        CountGroups(groups, crossings, groupSize, groupAdjStart);
        if (SplitHugeGroups(groups, crossings, groupSize)) {
            groupSize.assign(nh, 0);
            groupAdjStart.assign(nh, 0);
            CountGroups(groups, crossings, groupSize, groupAdjStart);
        }
        Reserve(MatchingBytes(groupSize, groupAdjStart), 0);
        ChordProgress(0.3);
        std::size_t allCrossings = 0;
        for (std::size_t root = 0; root < nh; ++root) {
            const std::size_t here = groupAdjStart[root];
            groupAdjStart[root] = allCrossings;
            allCrossings += here;
        }
        m_groupAdj.resize(allCrossings);
        std::vector<int> chunkFirst; // the first root of each chunk
        const std::size_t chunkChords = std::max<std::size_t>(1, ChordsPerChunk() / 4);
        for (std::size_t root = 0, held = chunkChords; root < nh; ++root) {
            if (groupSize[root] < 2)
                continue;
            if (held >= chunkChords) {
                chunkFirst.push_back(static_cast<int>(root));
                held = 0;
            }
            held += static_cast<std::size_t>(groupSize[root]);
        }
        const int chunks = static_cast<int>(chunkFirst.size());
        chunkFirst.push_back(static_cast<int>(nh));
        std::vector<char> seen(nh + nv, 0);
        const long long units = static_cast<long long>(nh + nv + allCrossings) * 4;
        const int workers = chunks == 0 ? 1 : std::max(1, m_observer.Workers(units, chunks));
        std::vector<Scratch> scratch(static_cast<std::size_t>(workers));
        // Each chunk's work so far, published by the thread doing it at its checkpoints.
        std::vector<std::atomic<long long>> chunkWork(static_cast<std::size_t>(chunks));
        m_chunkWork = chunkWork.data();
        m_reporting = {};
        m_stopChunks.store(false);
        // A yield that throws (a stop) first tells the workers to stop at their next checkpoint,
        // so that the pool, which waits for them, ends promptly.
        const auto stopOnThrow = [this](auto &&step) {
            try {
                step();
            } catch (...) {
                m_stopChunks.store(true);
                throw;
            }
        };
        if (chunks > 0) {
            m_observer.ForChunks(
                chunks, workers,
                [&](int chunk, int worker) {
                    Scratch &w = scratch[static_cast<std::size_t>(worker)];
                    w.tiler = this;
                    w.work = 0;
                    w.chunk = chunk;
                    w.nextCheck = MatchingMeter::kCheckUnits;
                    const auto first = static_cast<std::size_t>(
                        chunkFirst[static_cast<std::size_t>(chunk)]);
                    const auto end = static_cast<std::size_t>(
                        chunkFirst[static_cast<std::size_t>(chunk) + 1]);
                    for (std::size_t root = first; root < end; ++root) {
                        if (groupSize[root] < 2)
                            continue;
                        ListGroup(w, static_cast<int>(root),
                                  static_cast<std::size_t>(groupSize[root]), seen);
                        w.adj = m_groupAdj.data() + groupAdjStart[root];
                        ChooseInGroup(w);
                        if (m_split.empty() || !m_split[root]) {
                            for (const int v : w.groupV)
                                w.work += DrawVertical(static_cast<std::size_t>(v));
                        }
                    }
                    chunkWork[static_cast<std::size_t>(chunk)].store(w.work);
                },
                [&](int chunk) {
                    stopOnThrow([&] {
                        const long long done = chunkWork[static_cast<std::size_t>(chunk)].load();
                        ReportQuanta(chunk, done);
                        Work(done - m_reporting.quanta * kQuantum);
                        m_reporting = {chunk + 1, 0};
                        ChordProgress(0.3 + 0.55 * (chunk + 1) / chunks);
                    });
                },
                [&] {
                    stopOnThrow([&] {
                        ReportQuanta(m_reporting.chunk,
                                     chunkWork[static_cast<std::size_t>(m_reporting.chunk)].load());
                    });
                });
        }
        m_chunkWork = nullptr;
        if (!m_split.empty())
            ChooseAcrossPieces();
        std::size_t held = Bytes(crossings) + Bytes(seen) + groups.Bytes() + Bytes(groupSize)
            + Bytes(groupAdjStart) + Bytes(chunkFirst) + Bytes(chunkWork);
        for (const Scratch &w : scratch) {
            held += Bytes(w.groupH) + Bytes(w.groupV) + Bytes(w.start) + w.matcher.Bytes();
            m_stats.matchingStopped = m_stats.matchingStopped || w.stopped;
        }
        Note(held);
    }

    // A group of crossing chords far larger than any flat picture has (the one region of a
    // picture of scattered dots, with millions of chords) would be listed, matched and chosen in
    // on one thread while the others wait, in rounds over all of it: 14 s of a 15 s run on 10%
    // dots over 16 MP, and still not the largest matching after the 40 rounds allowed. Such a
    // group is cut into pieces, its chords by the square of splitPieceSide pixels that their west
    // or north end lies in, and only crossings within a piece join chords into groups: the pieces
    // are matched side by side on the caller's threads, each to its largest matching, and König's
    // choice is then taken over the whole group from their matchings together (see
    // ChooseAcrossPieces), which keeps the chosen chords apart across the pieces' edges too.
    // Measured on 16 MP of 1 to 20% dots: the tiling takes 0.5 to 1 s instead of 3 to 15, and
    // the cells are within 0.2% of those of the rounds over the whole group (fewer on some).
    // Rejected: stopping the rounds at a bound of work (each round still walks the whole group
    // on one thread, and so does the listing); choosing in each piece on its own and leaving out
    // a chord where two chosen ones meet across an edge (0.8% more cells on 10% dots).
    // Returns whether any group was cut; the groups are then the pieces.
    bool SplitHugeGroups(SharedUnionFind &groups, std::vector<int> &crossings,
                         const std::vector<int> &groupSize)
    {
        const std::size_t nh = m_horizontal.size();
        const auto limit = static_cast<std::size_t>(std::max(2, m_options.splitGroupChords));
        m_stats.splitGroups = std::count_if(groupSize.begin(), groupSize.end(), [&](int size) {
            return static_cast<std::size_t>(size) > limit;
        });
        if (m_stats.splitGroups == 0)
            return false;
        {
            std::uint64_t crossingsNow = 0;
            for (std::size_t root = 0; root < nh; ++root)
                crossingsNow += static_cast<std::uint64_t>(crossings[root]);
            Reserve(SplitBytes(nh, m_vertical.size()),
                    MatchingBytes(nh, m_vertical.size(), crossingsNow, nh + m_vertical.size()));
        }
        m_split.assign(nh + m_vertical.size(), 0);
        m_partnerV.assign(m_vertical.size(), -1);
        const auto huge = [&](std::size_t node) {
            const auto root = static_cast<std::size_t>(groups.Root(static_cast<int>(node)));
            return root < nh && static_cast<std::size_t>(groupSize[root]) > limit;
        };
        ForEveryChord(
            static_cast<long long>(m_split.size()),
            [&](std::size_t h) {
                m_split[h] = huge(h) ? 1 : 0;
                return 1LL;
            },
            [&](std::size_t v) {
                m_split[nh + v] = huge(nh + v) ? 1 : 0;
                return 1LL;
            });
        ChordProgress(0.22);
        groups = SharedUnionFind(nh + m_vertical.size());
        ForEveryChord(
            m_chordVertices,
            [&](std::size_t h) {
                int joined = 0;
                const long long work = ForCrossingsOfHorizontal(h, [&](int v) {
                    if (!Joined(static_cast<int>(h), v))
                        return;
                    groups.Unite(static_cast<int>(h), static_cast<int>(nh) + v);
                    ++joined;
                });
                crossings[h] = joined;
                if (joined == 0)
                    m_hChosen[h] = 1; // a piece of its own: unmatched, so reached
                return work;
            },
            [&](std::size_t v) {
                if (!m_split[nh + v])
                    return 0LL;
                bool joined = false;
                const long long work = ForCrossingsOfVertical(
                    v, [&](int h) { joined = joined || Joined(h, static_cast<int>(v)); });
                if (!joined)
                    m_vChosen[v] = 1; // a piece of its own: not reached yet
                return work;
            });
        ChordProgress(0.27);
        return true;
    }

    // The square of the picture that a chord's west or north end lies in; its side a power of
    // two, so that this costs two shifts for every crossing the pieces' walks look at.
    long long PieceOf(int i, int j) const
    {
        return static_cast<long long>(j >> m_pieceShift) * ((m_w >> m_pieceShift) + 1)
            + (i >> m_pieceShift);
    }

    // Whether the crossing of horizontal chord h and vertical chord v joins them into a group:
    // always, unless their group was cut into pieces and they lie in different ones.
    bool Joined(int h, int v) const
    {
        if (m_split.empty() || !m_split[static_cast<std::size_t>(h)])
            return true;
        const Chord &a = m_horizontal[static_cast<std::size_t>(h)];
        const Chord &b = m_vertical[static_cast<std::size_t>(v)];
        return PieceOf(a.from, a.line) == PieceOf(b.line, b.from);
    }

    // The pieces' matchings together are a matching of their whole group (each pairs crossing
    // chords), though not its largest, and König's choice is taken from it over the whole group,
    // the crossings between the pieces included: the horizontal chords reached by alternating
    // paths from the unmatched ones are chosen, and the vertical ones not reached. Since the walk
    // takes every crossing of every horizontal chord it reaches, no two chosen chords cross,
    // whatever the matching. The walk reaches most of such a group (2.1 of the 2.2 million
    // horizontal chords of 10% dots over 16 MP, in about a hundred steps), so each step's chords
    // are shared out among the caller's threads, which claim the chords they reach; the chords
    // reached are the same in any order. Then the pieces' vertical chords are drawn.
    void ChooseAcrossPieces()
    {
        const std::size_t nh = m_horizontal.size();
        std::vector<int> frontier;
        for (std::size_t h = 0; h < nh; ++h) {
            if (m_split[h] && m_hChosen[h])
                frontier.push_back(static_cast<int>(h));
        }
        Work(static_cast<long long>(nh));
        bool between = true; // the first step: only the crossings between pieces
        std::vector<std::vector<int>> reached; // by chunk of the step
        std::vector<long long> chunkWork;
        std::size_t reachedBytes = 0; // about the most the steps' lists held
        while (!frontier.empty()) {
            const std::size_t perChunk = 512;
            const int chunks = static_cast<int>((frontier.size() + perChunk - 1) / perChunk);
            reached.assign(static_cast<std::size_t>(chunks), {});
            chunkWork.assign(static_cast<std::size_t>(chunks), 0);
            // A chord's step reads its vertices and the words of the chords it crosses, spread
            // over the group: some 64 pixels of a sweep.
            const int workers = std::max(
                1, m_observer.Workers(static_cast<long long>(frontier.size()) * 64, chunks));
            m_observer.ForChunks(
                chunks, workers,
                [&](int chunk, int) {
                    const std::size_t first = static_cast<std::size_t>(chunk) * perChunk;
                    const std::size_t last = std::min(first + perChunk, frontier.size());
                    std::vector<int> &out = reached[static_cast<std::size_t>(chunk)];
                    long long work = 0;
                    for (std::size_t k = first; k < last; ++k) {
                        work += ForCrossingsOfHorizontal(
                            static_cast<std::size_t>(frontier[k]), [&](int v) {
                                if (between && Joined(frontier[k], v))
                                    return;
                                std::atomic_ref<char> notReached(
                                    m_vChosen[static_cast<std::size_t>(v)]);
                                if (notReached.load(std::memory_order_relaxed) == 0
                                    || notReached.exchange(0, std::memory_order_relaxed) == 0)
                                    return;
                                const int back = m_partnerV[static_cast<std::size_t>(v)];
                                if (back >= 0
                                    && std::atomic_ref<char>(
                                           m_hChosen[static_cast<std::size_t>(back)])
                                               .exchange(1, std::memory_order_relaxed)
                                           == 0)
                                    out.push_back(back);
                            });
                    }
                    chunkWork[static_cast<std::size_t>(chunk)] = work;
                },
                [&](int chunk) { Work(chunkWork[static_cast<std::size_t>(chunk)]); });
            frontier.clear();
            std::size_t parts = 0;
            for (const std::vector<int> &part : reached) {
                frontier.insert(frontier.end(), part.begin(), part.end());
                parts += Bytes(part);
            }
            reachedBytes = std::max(reachedBytes, parts + Bytes(frontier));
            between = false;
            ++m_stats.splitSteps;
            ChordProgress(0.85 + 0.1 * (1.0 - 1.0 / static_cast<double>(m_stats.splitSteps + 1)));
        }
        ForChords(m_chordVertices, 0, m_vertical.size(), [](std::size_t) { return 0LL; },
                  [&](std::size_t v) { return m_split[nh + v] ? DrawVertical(v) : 0LL; });
        Note(reachedBytes + Bytes(chunkWork));
    }

    // One thread's work lists for the groups it chooses in, and the meter of its chunk's work
    // so far (see Checkpoint).
    struct Scratch : MatchingMeter
    {
        std::vector<int> groupH, groupV; // the group's chords
        std::vector<int> start;          // its crossings, numbered within it, in `adj`
        int *adj = nullptr;
        BipartiteMatcher matcher;
        bool stopped = false; // a matching reached its bound
        int chunk = 0;
        Tiler *tiler = nullptr;

        BipartiteGraph Graph() const
        {
            return {static_cast<int>(groupH.size()), static_cast<int>(groupV.size()), start.data(),
                    adj};
        }

    private:
        void Reached(long long done) override { tiler->Checkpoint(*this, done); }
    };

    // A chunk's yields are a function of its work alone, whichever thread does it and whenever
    // the run's thread looks: Work(kQuantum) for every kQuantum units, in order, then the rest
    // when the chunk is reported. The run's thread makes a chunk's quanta as its worker reaches
    // them, once the chunks before it are reported, so that a huge group of crossing chords
    // yields as it goes; on the run's thread the matching makes them itself.
    static constexpr long long kQuantum = 1 << 16;

    struct Reporting
    {
        int chunk = 0;  // the next chunk to report
        int quanta = 0; // its quanta made so far
    };

    // Makes the quanta that `chunk`, now at `done` units, has reached and not yet made.
    void ReportQuanta(int chunk, long long done)
    {
        if (chunk != m_reporting.chunk)
            return;
        while ((m_reporting.quanta + 1) * kQuantum <= done) {
            ++m_reporting.quanta;
            Work(kQuantum);
        }
    }

    // Called every MatchingMeter::kCheckUnits of a chunk's work, at `done` units: a look at the
    // stop flag and the quanta.
    void Checkpoint(Scratch &w, long long done)
    {
        if (std::this_thread::get_id() == m_owner) {
            ReportQuanta(w.chunk, done);
            return;
        }
        if (m_stopChunks.load(std::memory_order_relaxed))
            throw ChunksStopped{};
        m_chunkWork[static_cast<std::size_t>(w.chunk)].store(done, std::memory_order_relaxed);
    }

    // Thrown on a worker to leave its chunk when the run has stopped.
    struct ChunksStopped
    {
    };

    // Each group's chords and crossings at its root, counted on the caller's threads in chunks of
    // chords. A chunk adds to the counts through a few of its own, one per group it has met
    // lately, since neighbouring chords mostly belong to a few groups: a group of most of the
    // picture's chords is then not counted by all threads at once chord by chord.
    void CountGroups(SharedUnionFind &groups, const std::vector<int> &crossings,
                     std::vector<int> &size, std::vector<std::size_t> &ofCrossings)
    {
        const std::size_t nh = m_horizontal.size(), nodes = nh + m_vertical.size();
        const int chunks = ChunksOf(nodes);
        if (chunks == 0)
            return;
        const int workers
            = std::max(1, m_observer.Workers(static_cast<long long>(nodes) * 4, chunks));
        m_observer.ForChunks(
            chunks, workers,
            [&](int chunk, int) {
                struct Count
                {
                    std::size_t root = 0;
                    int chords = 0;
                    std::size_t crossings = 0;
                };
                std::array<Count, 16> lately{};
                const auto add = [&](Count &c) {
                    if (c.chords == 0)
                        return;
                    std::atomic_ref<int>(size[c.root])
                        .fetch_add(c.chords, std::memory_order_relaxed);
                    std::atomic_ref<std::size_t>(ofCrossings[c.root])
                        .fetch_add(c.crossings, std::memory_order_relaxed);
                    c = {};
                };
                const std::size_t first = static_cast<std::size_t>(chunk) * ChordsPerChunk();
                const std::size_t last = std::min(nodes, first + ChordsPerChunk());
                for (std::size_t node = first; node < last; ++node) {
                    const auto root = static_cast<std::size_t>(groups.Root(static_cast<int>(node)));
                    if (root >= nh)
                        continue; // a vertical chord without crossings
                    Count &c = lately[root % lately.size()];
                    if (c.chords > 0 && c.root != root)
                        add(c);
                    c.root = root;
                    ++c.chords;
                    if (node < nh)
                        c.crossings += static_cast<std::size_t>(crossings[node]);
                }
                for (Count &c : lately)
                    add(c);
            },
            [&](int chunk) {
                const std::size_t first = static_cast<std::size_t>(chunk) * ChordsPerChunk();
                Work(static_cast<long long>(std::min(nodes, first + ChordsPerChunk()) - first));
            });
    }

    // The `size` chords of the group rooted at horizontal chord `root` into w.groupH and w.groupV,
    // each kind in the order of a breadth-first walk over the crossings from the root. The walk's
    // layers alternate between the kinds (a crossing joins a horizontal and a vertical chord), so
    // each list is its own queue: a layer of one kind is walked whole, then the next of the other.
    void ListGroup(Scratch &w, int root, std::size_t size, std::vector<char> &seen)
    {
        const std::size_t nh = m_horizontal.size();
        std::vector<int> &hs = w.groupH, &vs = w.groupV;
        hs.assign(1, root);
        vs.clear();
        hs.reserve(size);
        vs.reserve(size);
        seen[static_cast<std::size_t>(root)] = 1;
        std::size_t h = 0, v = 0;
        long long work = 0;
        while (h < hs.size()) {
            for (; h < hs.size(); ++h) {
                const int from = hs[h];
                work += ForCrossingsOfHorizontal(static_cast<std::size_t>(from), [&](int other) {
                    if (!Joined(from, other))
                        return;
                    char &mark = seen[nh + static_cast<std::size_t>(other)];
                    if (!mark) {
                        mark = 1;
                        vs.push_back(other);
                    }
                });
                w.Check(w.work + work);
            }
            for (; v < vs.size(); ++v) {
                const int from = vs[v];
                work += ForCrossingsOfVertical(static_cast<std::size_t>(from), [&](int other) {
                    if (!Joined(other, from))
                        return;
                    char &mark = seen[static_cast<std::size_t>(other)];
                    if (!mark) {
                        mark = 1;
                        hs.push_back(other);
                    }
                });
                w.Check(w.work + work);
            }
        }
        w.work += work;
    }

    // The group's crossings with its chords numbered within it, horizontal chord k being
    // w.groupH[k] and vertical chord k w.groupV[k]: the matching's lists then hold the group's
    // few thousand chords side by side instead of spread over all of the picture's.
    void LocalCrossings(Scratch &w)
    {
        for (std::size_t k = 0; k < w.groupV.size(); ++k)
            m_vLocal[static_cast<std::size_t>(w.groupV[k])] = static_cast<int>(k);
        w.start.assign(1, 0);
        w.start.reserve(w.groupH.size() + 1);
        int *adj = w.adj;
        for (const int h : w.groupH) {
            ForCrossingsOfHorizontal(static_cast<std::size_t>(h), [&](int v) {
                if (Joined(h, v))
                    *adj++ = m_vLocal[static_cast<std::size_t>(v)];
            });
            w.start.push_back(static_cast<int>(adj - w.adj));
        }
    }

    // The group's largest set of chords of which no two cross, by König's choice from its
    // matching. A piece of a group cut into pieces also leaves its matching for the choice
    // across the pieces (see ChooseAcrossPieces).
    void ChooseInGroup(Scratch &w)
    {
        LocalCrossings(w);
        const BipartiteGraph graph = w.Graph();
        const std::size_t sh = w.groupH.size(), sv = w.groupV.size();
        if (!w.matcher.Match(graph, m_options.maxMatchingPhases, w))
            w.stopped = true;
        if (!m_split.empty() && m_split[static_cast<std::size_t>(w.groupH[0])]) {
            for (std::size_t v = 0; v < sv; ++v) {
                const int h = w.matcher.RightMatch()[v];
                m_partnerV[static_cast<std::size_t>(w.groupV[v])]
                    = h < 0 ? -1 : w.groupH[static_cast<std::size_t>(h)];
            }
            w.work += static_cast<long long>(sv);
        }
        w.matcher.ChooseIndependent(graph, w);
        for (std::size_t h = 0; h < sh; ++h)
            m_hChosen[static_cast<std::size_t>(w.groupH[h])]
                = w.matcher.LeftChosen(static_cast<int>(h)) ? 1 : 0;
        for (std::size_t v = 0; v < sv; ++v)
            m_vChosen[static_cast<std::size_t>(w.groupV[v])]
                = w.matcher.RightChosen(static_cast<int>(v)) ? 1 : 0;
    }

    // Clears the marks of vertical chord v, chosen or not, and cuts along it when it is chosen,
    // as soon as its group has chosen: it sets and clears bits of its own edges only, which no
    // step reads until the horizontal cuts (and ColSpan's marks are read only to list the
    // crossings). Returns the work.
    long long DrawVertical(std::size_t v)
    {
        const Chord &c = m_vertical[v];
        for (int j = c.from; j <= c.to; ++j)
            m_colSpan[V(c.line, j)] = 0;
        if (m_vChosen[v]) {
            for (int j = c.from; j < c.to; ++j)
                m_colSpan[P(c.line - 1, j)] |= kCutRight;
        }
        return static_cast<long long>(c.to - c.from) + 1;
    }

    // The chosen chords first, then one cut from every corner that no chord or cut has reached.
    // Either way gives as many cells (a cut never makes a concave corner), and the guards come
    // out alike either way on real pictures; the horizontal one runs along its row in memory.
    void DrawCuts()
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
                    std::fill(m_rowSpan + V(c.from, j), m_rowSpan + V(c.to, j) + 1, 0);
                    if (m_hChosen[h]) {
                        for (int i = c.from; i < c.to; ++i)
                            m_colSpan[P(i, j - 1)] |= kCutBelow;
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
            const int workers = std::max(
                1, m_observer.Workers(static_cast<long long>(m_corners.size()) * 8, bands));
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
        Note(Bytes(bandWork));
        m_observer.Work(m_pendingWork);
        m_pendingWork = 0;
    }

    // The cuts are drawn: the guards need none of the corners and chords.
    void ReleaseChords()
    {
        m_corners = {};
        m_horizontal = {};
        m_vertical = {};
        m_hChosen = {};
        m_vChosen = {};
        m_split = {};
        m_partnerV = {};
        m_vLocal = {};
        m_groupAdj = {};
    }

    // Marks one cell: its head, the rest of its top row covered from the left, its other rows
    // covered from above.
    void WriteCell(int x0, int y0, int w, int h)
    {
        m_colSpan[P(x0, y0)] = w >= 2 ? w : 0;
        m_rowSpan[P(x0, y0)] = h >= 2 ? h : 0;
        for (int x = x0 + 1; x < x0 + w; ++x) {
            m_colSpan[P(x, y0)] = -1;
            m_rowSpan[P(x, y0)] = 0;
        }
        for (int y = y0 + 1; y < y0 + h; ++y) {
            std::int32_t *c = m_colSpan + P(x0, y);
            std::int32_t *r = m_rowSpan + P(x0, y);
            std::fill(c, c + w, 0);
            std::fill(r, r + w, -1);
        }
    }

    // The cuts have left only rectangles, so each cell is found at its top left corner, the
    // position with a boundary (or the border) on its left and above, and measured from there
    // along its top row and its left column; a cell beyond a span limit is cut at the limit, the
    // rest again a cell of its own. Two sweeps over bands of rows on the caller's threads: the
    // first only reads the cut bits and notes each cell's size at its head in the RowSpan plane
    // (which holds 0 until then); the second writes the marks of each band's own rows, heads and
    // top rows from the sizes noted, every other position covered from above.
    void WriteCells()
    {
        m_columnGuard.assign(static_cast<std::size_t>(m_w), 0);
        m_rowGuard.assign(static_cast<std::size_t>(m_h), 0);
        const int perBand = std::max(1, m_options.bandPixels / m_w);
        const int bands = (m_h + perBand - 1) / perBand;
        const int workers
            = std::max(1, m_observer.Workers(static_cast<long long>(m_w) * m_h, bands));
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
                                m_rowSpan[P(hx, hy)] = Packed(w, h);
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
                    std::int32_t *c = m_colSpan + P(0, y);
                    std::int32_t *r = m_rowSpan + P(0, y);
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
        Note(Bytes(bandCells));
    }

    // A cell's width (at most 1000) and height (at most 65534) in one positive mark.
    static std::int32_t Packed(int w, int h)
    {
        return static_cast<std::int32_t>(h) << 10 | w;
    }

    // Calls f(x, y, w, h) for every cell, in row order.
    template<typename F>
    void ForEachCell(F f)
    {
        for (int y = 0; y < m_h; ++y) {
            int x = 0;
            while (x < m_w) {
                const std::size_t p = P(x, y);
                if (m_rowSpan[p] == -1) {
                    ++x;
                    continue;
                }
                const int w = std::max(m_colSpan[p], 1);
                f(x, y, w, std::max(m_rowSpan[p], 1));
                x += w;
            }
            m_observer.Work(m_w);
        }
    }

    // The guards along one direction. A line (column or row) without its guard takes one from a
    // cell that crosses it. Cutting a cell into single lines costs a cell per cut, so it takes a
    // line for a cell where the line is the cell's first or last, two where it is in the middle;
    // but a cell whose every line needs a guard gives them all for one cell less than it has
    // lines. Such cells are taken first, as many as fit without two sharing a line (the ones that
    // end first, as in interval scheduling); every other needing line then picks the cheapest
    // cell that crosses it. Each cell is cut once, into single lines for the lines that picked it
    // and the pieces between.
    template<bool kColumns>
    void MeetGuards()
    {
        const std::vector<char> &guard = kColumns ? m_columnGuard : m_rowGuard;
        const int count = kColumns ? m_w : m_h;
        // nextNeedy[k]: the first line from k on without its guard; needyBefore[k]: how many
        // lines before k have none.
        std::vector<int> nextNeedy(static_cast<std::size_t>(count) + 1, count);
        std::vector<int> needyBefore(static_cast<std::size_t>(count) + 1, 0);
        for (int k = count - 1; k >= 0; --k) {
            const bool needy = !guard[static_cast<std::size_t>(k)];
            nextNeedy[static_cast<std::size_t>(k)]
                = needy ? k : nextNeedy[static_cast<std::size_t>(k) + 1];
        }
        for (int k = 0; k < count; ++k) {
            needyBefore[static_cast<std::size_t>(k) + 1] = needyBefore[static_cast<std::size_t>(k)]
                + (guard[static_cast<std::size_t>(k)] ? 0 : 1);
        }
        if (needyBefore[static_cast<std::size_t>(count)] == 0)
            return;
        struct Pick
        {
            int cost = std::numeric_limits<int>::max();
            int x = 0, y = 0;
        };
        // Of the cells that end at a line and need a guard in every line, the one that starts
        // last: the only one the interval scheduling below can take there.
        struct Whole
        {
            int first = -1;
            int x = 0, y = 0;
        };
        std::vector<Pick> picks(static_cast<std::size_t>(count));
        std::vector<Whole> wholes(static_cast<std::size_t>(count));
        ForEachCell([&](int x, int y, int w, int h) {
            const int first = kColumns ? x : y;
            const int thick = kColumns ? w : h;
            const int last = first + thick - 1;
            if (thick < 2)
                return;
            if (needyBefore[static_cast<std::size_t>(last) + 1]
                    - needyBefore[static_cast<std::size_t>(first)]
                    == thick
                && first > wholes[static_cast<std::size_t>(last)].first)
                wholes[static_cast<std::size_t>(last)] = {first, x, y};
            for (int k = nextNeedy[static_cast<std::size_t>(first)]; k <= last;
                 k = nextNeedy[static_cast<std::size_t>(k) + 1]) {
                const int cost = k == first || k == last ? 1 : 2;
                Pick &pick = picks[static_cast<std::size_t>(k)];
                if (cost < pick.cost)
                    pick = {cost, x, y};
            }
        });
        // Each line is split off at most once, by a whole cell or by its pick.
        std::vector<std::tuple<int, int, int>> splits; // cell (y, x), line
        splits.reserve(static_cast<std::size_t>(needyBefore[static_cast<std::size_t>(count)]));
        std::vector<char> taken(static_cast<std::size_t>(count), 0);
        int freeFrom = 0;
        for (int last = 0; last < count; ++last) {
            const Whole &c = wholes[static_cast<std::size_t>(last)];
            if (c.first < freeFrom)
                continue;
            for (int k = c.first; k <= last; ++k) {
                splits.emplace_back(c.y, c.x, k);
                taken[static_cast<std::size_t>(k)] = 1;
            }
            freeFrom = last + 1;
        }
        for (int k = 0; k < count; ++k) {
            const Pick &pick = picks[static_cast<std::size_t>(k)];
            if (!guard[static_cast<std::size_t>(k)] && !taken[static_cast<std::size_t>(k)])
                splits.emplace_back(pick.y, pick.x, k);
        }
        std::sort(splits.begin(), splits.end());
        Note(Bytes(nextNeedy) + Bytes(needyBefore) + Bytes(picks) + Bytes(wholes) + Bytes(splits)
             + Bytes(taken));
        for (std::size_t s = 0; s < splits.size();) {
            // Copies, not structured bindings: clang before 16 lets no lambda capture those.
            const int y = std::get<0>(splits[s]);
            const int x = std::get<1>(splits[s]);
            const std::size_t head = P(x, y);
            const int w = std::max(m_colSpan[head], 1), h = std::max(m_rowSpan[head], 1);
            const int first = kColumns ? x : y;
            const int last = first + (kColumns ? w : h) - 1;
            const auto piece = [&](int from, int to) {
                if (from > to)
                    return;
                if constexpr (kColumns)
                    WriteCell(from, y, to - from + 1, h);
                else
                    WriteCell(x, from, w, to - from + 1);
                ++m_cells;
            };
            --m_cells; // the cell is replaced by its pieces
            int from = first;
            for (; s < splits.size() && std::get<0>(splits[s]) == y && std::get<1>(splits[s]) == x;
                 ++s) {
                const int k = std::get<2>(splits[s]);
                piece(from, k - 1);
                piece(k, k);
                from = k + 1;
            }
            piece(from, last);
        }
        std::vector<char> &done = kColumns ? m_columnGuard : m_rowGuard;
        std::fill(done.begin(), done.end(), 1);
    }

    void MeetColumnGuards() { MeetGuards<true>(); }
    void MeetRowGuards() { MeetGuards<false>(); }

    const std::int32_t *m_color;
    int m_w, m_h;
    std::int32_t *m_colSpan;
    std::int32_t *m_rowSpan;
    TilingObserver &m_observer;
    ExactTilingOptions m_options;
    int m_lastLine;
    int m_pieceShift = 0;         // splitPieceSide as a power of two
    int m_chordLines = 0;         // the lines of the chords' steps, after those of the corners
    int m_chordLine = -1;         // the last of them reported
    long long m_pendingWork = 0;
    long long m_chordVertices = 0; // the vertices of all chords
    long long m_cells = 0;
    std::thread::id m_owner = std::this_thread::get_id(); // the thread that may call the observer
    std::atomic<long long> *m_chunkWork = nullptr;        // the matchings' chunks' work so far
    Reporting m_reporting;
    std::atomic<bool> m_stopChunks{false};
    ExactTilingStats m_stats;

    // Filled by threads: see LargeBlockAllocator.
    LargeArray<Corner> m_corners;
    std::vector<std::size_t> m_rowStart; // first corner of each vertex row
    LargeArray<Chord> m_horizontal, m_vertical;
    std::vector<char> m_hChosen, m_vChosen;
    std::vector<char> m_split; // per chord, horizontal then vertical: its group was cut up
    std::vector<int> m_partnerV; // the pieces' matchings: each vertical chord's match, or -1
    LargeArray<int> m_vLocal;   // each vertical chord's number within its group
    LargeArray<int> m_groupAdj; // each group's crossings, numbered within it
    std::vector<char> m_columnGuard, m_rowGuard;
};

} // namespace

std::uint64_t ExactTilingLeastBytes(int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    // Per vertex row: its first corner and the bands' tables; per line, the guards' tables.
    return (h + 1) * (sizeof(std::size_t) + 6 * sizeof(long long))
        + (w + h + 2) * (2 * sizeof(int) + sizeof(int) * 3 + 3 * sizeof(int) + 2 + 3 * sizeof(int));
}

std::uint64_t ExactTilingBytes(int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    // At most one concave corner per inner vertex, and as many chords of each direction as half
    // the corners; the crossings are at most one per vertex.
    const std::uint64_t corners = (w - 1) * (h - 1);
    const std::uint64_t half = (corners + 1) / 2;
    const std::uint64_t vertices = (w + 1) * (h + 1);
    constexpr std::uint64_t kInt = sizeof(int), kIndex = sizeof(std::size_t);
    // Per horizontal chord: its crossings' count, chosen, its group's root, size and crossings'
    // start, the start of a chunk of groups, seen, and in a thread's work lists (each as long as
    // the largest group the thread has had, which no other thread has had): the group's lists of
    // both kinds, its crossings' start, match, distance, next crossing, reached, the queue and
    // the two stacks.
    constexpr std::uint64_t kPerHorizontal
        = kInt + 1 + 2 * kInt + kIndex + kInt + 1 + 2 * kInt + kInt + 3 * kInt + 1 + 3 * kInt;
    // Per vertical chord: chosen, its number in its group, its group's root, seen, and in a
    // thread's work lists the group's lists of both kinds, match and reached.
    constexpr std::uint64_t kPerVertical = 1 + kInt + kInt + 1 + 2 * kInt + kInt + 1;
    // The chunks' work and first roots, for chunks of a few thousand chords.
    const std::uint64_t chunks = 2 * (half / 2048 + 4) * (2 * sizeof(long long) + kInt);
    // Per vertex row: its first corner and the bands' tables; per line, the guards' tables.
    const std::uint64_t lines = (h + 1) * (kIndex + 6 * sizeof(long long))
        + (w + h + 2) * (2 * kInt + sizeof(int) * 3 + 3 * kInt + 2 + 3 * kInt);
    // The large arrays in whole huge pages (see LargeArray): the corners, the chords, each
    // crossing in its group's list, and each vertical chord's number in its group.
    const std::uint64_t large = LargeBlockBytes(corners * sizeof(Corner))
        + 2 * LargeBlockBytes(half * sizeof(Chord)) + LargeBlockBytes(vertices * kInt)
        + LargeBlockBytes(half * kInt);
    // The tables of the portions the tiling asks for (see Tiler::Reserve).
    constexpr std::uint64_t kPortions = 4096;
    // Groups cut into pieces, on a picture that can have enough chords for one.
    const auto splitFrom = static_cast<std::uint64_t>(ExactTilingOptions{}.splitGroupChords);
    const std::uint64_t split = 2 * half > splitFrom ? SplitBytes(half, half) : 0;
    return large + half * (kPerHorizontal + kPerVertical) + chunks + lines
        + 2 * (kPerHorizontal + kPerVertical) + kPortions + split;
}

ExactTilingStats TileExactly(const std::int32_t *color, int width, int height,
                             std::int32_t *colSpan, std::int32_t *rowSpan,
                             TilingObserver &observer, const ExactTilingOptions &options)
{
    if (width < 1 || height < 1)
        return {};
    return Tiler(color, width, height, colSpan, rowSpan, observer, options).Run();
}

} // namespace tesselka
