#pragma once

#include "engine/output/large_block.h"
#include "engine/tiling/bipartite_matching.h"
#include "engine/tiling/chord.h"
#include "engine/tiling/exact_tiling.h"
#include "engine/tiling/shared_union_find.h"
#include "engine/tiling/tiling_arrays.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>
#include <type_traits>
#include <vector>

namespace tesselka::tiling {

// The picture is cut along the edges between pixels. A vertex (i, j) is the corner shared by the
// pixels (i - 1, j - 1), (i, j - 1), (i - 1, j) and (i, j), for i from 0 to width and j from 0 to
// height. An edge is a boundary when the pixels on its two sides differ in colour, or once it has
// been cut; the cells are what the boundaries enclose. While the cuts are drawn, the bits below
// live in the ColSpan plane, one pair per pixel, for the edges on its right and below it.
inline constexpr std::int32_t kCutRight = 1;
inline constexpr std::int32_t kCutBelow = 2;

// What the stages of the tiling share: the picture and its span planes, the observer, and the
// arrays each stage leaves for the next. Run (exact_tiling.cpp) calls the stages in this order;
// what each reads, writes and frees, beside the progress and the memory it asks for:
//
// FindCorners (corners.cpp): the concave corners, row by row
//   reads   the pixels
//   writes  both planes' pages faulted in (they hold 0 on entry); m_rowStart, m_corners;
//           m_chordLines
// FindChords (chords.cpp): the chords between corners, then FindCrossings
//   reads   the pixels, m_rowStart, m_corners
//   writes  m_horizontal, m_vertical, m_chordVertices; each chord's number + 1 at its vertices,
//           horizontal chords' in RowSpan, vertical ones' in ColSpan (the crossings' marks)
// ChooseChords (chord_choice.cpp, the groups in groups.cpp): the chords to draw, in steps that
// pass their Groups and MatchingChunks on (JoinGroups, CountGroups, SplitHugeGroups,
// PlanMatchings, MatchGroups, ChooseAcrossPieces, DrawVerticalsLeft)
//   reads   m_horizontal, m_vertical, the crossings' marks
//   writes  m_hChosen, m_vChosen; m_vNumberInGroup, m_groupAdj (the matchings' lists); with
//           groups cut into pieces m_inPieces, m_vPieceMatch; the vertical chords drawn
//           (DrawVertical: their marks cleared, kCutRight bits along the chosen ones)
//   frees   its Groups, its MatchingChunks and the threads' Scratch, as it returns
// DrawCuts (cuts.cpp): the horizontal chords and the corners' cuts
//   reads   m_horizontal, m_hChosen, m_rowStart, m_corners, the pixels
//   writes  kCutBelow bits in ColSpan; RowSpan's marks cleared
// ReleaseChords (cuts.cpp)
//   frees   m_corners, m_horizontal, m_vertical, m_hChosen, m_vChosen, m_inPieces,
//           m_vPieceMatch, m_vNumberInGroup, m_groupAdj (m_rowStart is a line table, kept)
// WriteCells (cells.cpp): the cells within the cuts, at the span limits
//   reads   the pixels, the cut bits
//   writes  the cells' span marks in both planes; m_columnGuard, m_rowGuard, m_cells
// MeetColumnGuards, MeetRowGuards (guards.cpp): cells split until every line has its guard
//   reads   the span marks, m_columnGuard, m_rowGuard
//   writes  the span marks of the cells split, m_cells
//
// Every array that grows with the picture comes from the list in tiling_arrays.h, allocated
// through Allocate at its count, and is asked for (Reserve, memory_bound.cpp) before it is.
class TilingState
{
public:
    TilingState(const std::int32_t *color, int width, int height, std::int32_t *colSpan,
                std::int32_t *rowSpan, TilingObserver &observer, const ExactTilingOptions &options)
        : m_color(color), m_w(width), m_h(height), m_colSpan(colSpan), m_rowSpan(rowSpan),
          m_observer(observer), m_options(options), m_lastLine(2 * height - 1)
    {
        m_figures.width = static_cast<std::uint64_t>(width);
        m_figures.height = static_cast<std::uint64_t>(height);
        m_figures.chunkChords = ChordsPerChunk();
        m_figures.splitFrom = static_cast<std::uint64_t>(std::max(2, m_options.splitGroupChords));
        while (m_pieceShift < 15 && (2 << m_pieceShift) <= m_options.splitPieceSide)
            ++m_pieceShift;
    }

    ExactTilingStats Run();

private:
    std::size_t PixelIndex(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_w)
            + static_cast<std::size_t>(x);
    }
    // The edge between (x, y) and (x + 1, y), and the one between (x, y) and (x, y + 1).
    bool RightBound(int x, int y) const
    {
        const std::size_t p = PixelIndex(x, y);
        return m_color[p] != m_color[p + 1] || (m_colSpan[p] & kCutRight) != 0;
    }
    bool BelowBound(int x, int y) const
    {
        const std::size_t p = PixelIndex(x, y);
        return m_color[p] != m_color[p + static_cast<std::size_t>(m_w)]
            || (m_colSpan[p] & kCutBelow) != 0;
    }
    // The four edges at an inner vertex.
    bool Up(int i, int j) const { return RightBound(i - 1, j - 1); }
    bool Down(int i, int j) const { return RightBound(i - 1, j); }
    bool Left(int i, int j) const { return BelowBound(i - 1, j - 1); }
    bool Right(int i, int j) const { return BelowBound(i, j - 1); }

    // Moves the progress to `share` (0 to 1) of the chords' steps, on the caller's thread.
    void ChordProgress(double share)
    {
        if (m_chordLines == 0)
            return;
        const int line
            = m_h - 1 + std::clamp(static_cast<int>(share * m_chordLines), 0, m_chordLines - 1);
        if (line > m_chordLine) {
            m_chordLine = line;
            m_observer.Line(line, m_lastLine);
        }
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

    // Writes `value` into data[0] to data[n - 1] in chunks on the caller's threads, which fault
    // the pages of a fresh array in side by side: one thread clearing the tables of millions of
    // chords took a tenth of a lattice's run, most of it the system's zeroing of the pages.
    // Zero goes through ZeroOnThreads, one huge page a chunk; inside a fresh batch (see
    // BeginFreshBatch) it is only noted, and written with the batch. The array must be fresh,
    // sized just before: one of n elements that came from the system zeroed is only faulted in.
    template<typename T>
    void FillOnThreads(T *data, std::size_t n, T value)
    {
        if (value == T{}) {
            ZeroOnThreads({data, n * sizeof(T), FreshFromSystem(n * sizeof(T))});
            return;
        }
        constexpr std::size_t kPerChunk = std::size_t{1} << 16;
        const int chunks = static_cast<int>((n + kPerChunk - 1) / kPerChunk);
        if (chunks == 0)
            return;
        const int workers = std::max(
            1, m_observer.Workers(static_cast<long long>(n * sizeof(T) / sizeof(int)), chunks));
        m_observer.ForChunks(
            chunks, workers,
            [&](int chunk, int) {
                const std::size_t first = static_cast<std::size_t>(chunk) * kPerChunk;
                std::fill(data + first, data + std::min(n, first + kPerChunk), value);
            },
            [](int) {});
    }
    // Faults the pages of an array that has just been sized in on the threads, as FillOnThreads
    // does, for a stage that writes it next in chunks smaller than a page, whose threads would
    // otherwise wait on each page's fault in turn (one faulting it, the others that write the
    // same page standing still). Its elements are zero bytes until that stage writes them.
    template<typename T>
    void FaultIn(LargeArray<T> &array)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        ZeroOnThreads({array.data(), array.size() * sizeof(T),
                       FreshFromSystem(array.capacity() * sizeof(T))});
    }

    // fresh_arrays.cpp: the pages of fresh arrays, faulted in on the threads.
    struct FreshBlock
    {
        void *data = nullptr;
        std::size_t bytes = 0;
        // Zero already, as the planes are on entry and a block from the system is: its pages
        // are only faulted in, a word written in each, instead of zeroed a second time.
        bool zero = false;
    };
    // Whether a fresh array of `bytes` came from the system, zeroed (see LargeBlockIsZeroed).
    static bool FreshFromSystem(std::size_t bytes) { return LargeBlockIsZeroed(bytes); }
    // Zeroes the block in chunks of one huge page each (see AllocateLargeBlock), cut at the
    // page boundaries, so that no two threads wait on one page's fault: with chunks of 64k
    // elements, eight of them in a page of 2 MB, the threads faulted a table's pages in one
    // after another. Inside a fresh batch the block is only noted.
    void ZeroOnThreads(FreshBlock block);
    // Between BeginFreshBatch and EndFreshBatch the blocks that ZeroOnThreads is given are
    // zeroed together at the end, in one sweep: each wait on the threads costs at least one
    // page's fault, a few milliseconds where the system has to fetch the page first, and the
    // tables of one stage fault in as one sweep instead of one sweep each. No array of the
    // batch is read before EndFreshBatch.
    void BeginFreshBatch() { m_batching = true; }
    void EndFreshBatch();
    // The same, with `count` chunks of other work (about `units` in all) in the same sweep:
    // work(chunk) on any thread beside the pages, report(chunk) in order on this one. The other
    // work must not touch the batch's blocks; it overlaps the pages' faults, which wait on the
    // system more than they work.
    void EndFreshBatchBeside(int count, long long units, const std::function<void(int chunk)> &work,
                             const std::function<void(int chunk)> &report);
    void ZeroBlocksOnThreads(const FreshBlock *blocks, int blockCount, int count, long long units,
                             const std::function<void(int chunk)> &work,
                             const std::function<void(int chunk)> &report);

    // Gives an array's memory back. `array = {}` would not: it picks the assignment from an
    // empty list of elements, which keeps the capacity (and so ReleaseChords freed nothing).
    template<typename T>
    static void Free(LargeArray<T> &array)
    {
        LargeArray<T>().swap(array);
    }
    // A fresh array of n elements, each `value`, written by the threads.
    template<typename T>
    void Fresh(LargeArray<T> &array, std::size_t n, T value)
    {
        Free(array);
        array.resize(n);
        FillOnThreads(array.data(), n, value);
    }

    // The elements of an array of the list (see tiling_arrays.h) at the figures known now.
    std::size_t Count(ArrayName name) const
    {
        return static_cast<std::size_t>(ArrayOf(name).count(m_figures));
    }
    // Allocates an array of the list at its count, so that what is allocated is what is counted:
    // its pages faulted in on the threads for a stage that writes it next (see FaultIn), or each
    // element `value`.
    template<ArrayName kName, typename T>
    void Allocate(LargeArray<T> &array)
    {
        static_assert(ArrayOf(kName).storage == Storage::Large
                      && ArrayOf(kName).elementBytes == sizeof(T));
        Free(array);
        array.resize(Count(kName));
        FaultIn(array);
    }
    template<ArrayName kName, typename T>
    void Allocate(LargeArray<T> &array, T value)
    {
        static_assert(ArrayOf(kName).storage == Storage::Large
                      && ArrayOf(kName).elementBytes == sizeof(T));
        Fresh(array, Count(kName), value);
    }
    template<ArrayName kName, typename T>
    void Allocate(std::vector<T> &array, T value)
    {
        static_assert(ArrayOf(kName).storage == Storage::Heap
                      && ArrayOf(kName).elementBytes == sizeof(T));
        array.assign(Count(kName), value);
    }
    // Room for the count, for a list that grows to it.
    template<ArrayName kName, typename T>
    void AllocateRoom(std::vector<T> &array)
    {
        static_assert(ArrayOf(kName).storage == Storage::Heap
                      && ArrayOf(kName).elementBytes == sizeof(T));
        array.clear();
        array.reserve(Count(kName));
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
    std::size_t VertexWord(int i, int j) const { return PixelIndex(i - 1, j - 1); }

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
    template<typename HorizontalStep, typename VerticalStep>
    void ForEveryChord(long long units, HorizontalStep horizontal, VerticalStep vertical)
    {
        ForChords(units, m_horizontal.size(), m_vertical.size(), horizontal, vertical);
    }
    // The same for the first nh horizontal and nv vertical chords.
    template<typename HorizontalStep, typename VerticalStep>
    void ForChords(long long units, std::size_t nh, std::size_t nv, HorizontalStep horizontal,
                   VerticalStep vertical)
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
        RecordHeld(Bytes(chunkWork));
    }

    // Calls f(v) for every vertical chord v that crosses horizontal chord h, by column, or
    // f(v, i) with the crossing's column i, while the crossings' marks are in the planes;
    // returns the work.
    template<typename F>
    long long ForCrossingsOfHorizontal(std::size_t h, F f) const
    {
        const Chord &c = m_horizontal[h];
        for (int i = c.from; i <= c.to; ++i) {
            const std::int32_t mark = m_colSpan[VertexWord(i, c.line)];
            if (mark != 0) {
                if constexpr (std::is_invocable_v<F, int, int>)
                    f(mark - 1, i);
                else
                    f(mark - 1);
            }
        }
        return static_cast<long long>(c.to - c.from) + 1;
    }

    // Calls f(h) for every horizontal chord h that crosses vertical chord v, by row, or f(h, j)
    // with the crossing's row j, while the crossings' marks are in the planes; returns the work.
    template<typename F>
    long long ForCrossingsOfVertical(std::size_t v, F f) const
    {
        const Chord &c = m_vertical[v];
        for (int j = c.from; j <= c.to; ++j) {
            const std::int32_t mark = m_rowSpan[VertexWord(c.line, j)];
            if (mark != 0) {
                if constexpr (std::is_invocable_v<F, int, int>)
                    f(mark - 1, j);
                else
                    f(mark - 1);
            }
        }
        return static_cast<long long>(c.to - c.from) + 1;
    }

    // The square of the picture that a chord's west or north end lies in; its side a power of
    // two, so that this costs two shifts for every crossing the pieces' walks look at.
    long long PieceOf(int i, int j) const
    {
        return static_cast<long long>(j >> m_pieceShift) * ((m_w >> m_pieceShift) + 1)
            + (i >> m_pieceShift);
    }

    // Whether a crossing joins its two chords into one piece of a group cut into pieces (PieceOf
    // of both the same), read from the planes alone, which hold every chord's marks until the
    // cuts are drawn (no vertical chord is drawn before then in a picture with groups cut into
    // pieces): a chord starts in the band of the piece's rows (columns) unless it passes the
    // vertex row (column) just before the band. They read no chord's ends, which lie anywhere
    // in memory: at every crossing a cache miss, a fifth of the listing's and the walks' time.
    // The crossing at column i of horizontal chord h, with the vertical chord numbered v there.
    bool InPieceAcross(std::size_t h, int i, int v) const
    {
        const Chord &c = m_horizontal[h];
        if ((i >> m_pieceShift) != (c.from >> m_pieceShift))
            return false;
        const int top = (c.line >> m_pieceShift) << m_pieceShift;
        return top < 2 || m_colSpan[VertexWord(i, top - 1)] != v + 1;
    }
    // The crossing at row j of vertical chord v, with the horizontal chord numbered h there.
    bool InPieceAlong(std::size_t v, int j, int h) const
    {
        const Chord &c = m_vertical[v];
        if ((j >> m_pieceShift) != (c.from >> m_pieceShift))
            return false;
        const int left = (c.line >> m_pieceShift) << m_pieceShift;
        return left < 2 || m_rowSpan[VertexWord(left - 1, j)] != h + 1;
    }

    // One thread's work lists for the groups it chooses in, and the meter of its chunk's work
    // so far (see Checkpoint). Each on cache lines of its own: the meter's count, which its
    // thread bumps at every step, would otherwise share a line with the end of the one before,
    // whose paths' ends another thread moves as often.
    struct alignas(64) Scratch : MatchingMeter
    {
        std::vector<int> groupH, groupV; // the group's chords
        std::vector<int> start;          // its crossings, numbered within it, in `adj`
        int *adj = nullptr;
        BipartiteMatcher matcher;
        bool stopped = false; // a matching reached its bound
        int chunk = 0;
        TilingState *state = nullptr;

        BipartiteGraph Graph() const
        {
            return {static_cast<int>(groupH.size()), static_cast<int>(groupV.size()), start.data(),
                    adj};
        }

    private:
        void Reached(long long done) override { state->Checkpoint(*this, done); }
    };
    static_assert(sizeof(Scratch) <= kScratchBytes, "the list counts a thread's scratch");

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
        int chunks = 0; // the chunks in all
    };

    // Thrown on a worker to leave its chunk when the run has stopped.
    struct ChunksStopped
    { };

    // The stages, a file each, in the order Run calls them.
    // corners.cpp: the concave corners, row by row
    std::size_t RowCorners(int j, Corner *out) const;
    void FindCorners();

    // chords.cpp: the chords between corners, and their crossings in the planes
    bool IsCorner(int i, int j) const;
    int EndEast(int i, int j, long long &work) const;
    int EndSouth(int i, int j, long long &work) const;
    void FindChords();
    void FindCrossings();

    // The groups of crossing chords, as ChooseChords passes them from step to step: horizontal
    // chord h is node h of the links, vertical chord v node nh + v; each group's root is its
    // first horizontal chord, and the tables per horizontal chord count at the roots.
    struct Groups
    {
        SharedUnionFind links;
        LargeArray<int> crossings; // each horizontal chord's crossings (within its piece, once cut)
        LargeArray<int> size;      // each group's chords, at its root
        // Each group's crossings at its root, then (PlanMatchings) the start of its part of
        // m_groupAdj.
        LargeArray<std::size_t> crossingsStart;
    };
    // The matchings' chunks of whole groups, in the order they are handed out and reported.
    // The progress moves through a chunk as its work grows, as a share of the most all of them
    // may take, so that one huge group's matching, which may take a second or more in one chunk,
    // moves it too.
    struct MatchingChunk
    {
        int first = 0, end = 0; // the roots of its groups, first to end - 1
        long long before = 0;   // the most work of the chunks before it
    };
    struct MatchingChunks
    {
        std::vector<MatchingChunk> chunks;
        long long mostWork = 0;    // of all chunks
        std::size_t crossings = 0; // of all groups: m_groupAdj's size
    };

    // groups.cpp: the groups of crossing chords, huge ones cut into pieces, and König's walk
    // across the pieces
    Groups JoinGroups();
    void CountGroups(Groups &groups);
    bool SplitHugeGroups(Groups &groups);
    long long JoinPiecesIn(int square, Groups &groups);
    void ListGroup(Scratch &w, int root, std::size_t size, LargeArray<char> &seen);
    void ChooseAcrossPieces();
    std::vector<int> FirstRoundStarts(std::size_t &unreached);
    void RoundChunks(std::vector<int> &start, bool first,
                     std::vector<std::size_t> &chunkFirst) const;
    long long WalkRound(std::vector<int> &walk, std::vector<int> &met, bool first);
    void ReachMetAcross(const std::vector<std::vector<int>> &metAcross, std::vector<int> &start,
                        std::size_t &unreached);

    // chord_choice.cpp: the chords to draw, group by group
    void ChooseChords();
    MatchingChunks PlanMatchings(Groups &groups) const;
    std::size_t MatchGroups(const Groups &groups, const MatchingChunks &plan);
    void ChooseInChunk(Scratch &w, const Groups &groups, const MatchingChunk &chunk,
                       LargeArray<char> &seen);
    void DrawVerticalsLeft(Groups &groups);
    void ReportQuanta(int chunk, long long done);
    long long MostMatchingWork(int chords, std::size_t crossings, bool piece) const;
    void MatchingProgress(int chunk, long long done);
    void Checkpoint(Scratch &w, long long done);
    void ChooseInGroup(Scratch &w);
    long long ChooseInPair(std::size_t h);

    // cuts.cpp: the chosen chords and the corners' cuts drawn
    long long CutAcross(const Corner &c);
    bool Resolved(const Corner &c) const;
    long long DrawVertical(std::size_t v);
    void DrawCuts();
    void ReleaseChords();

    // cells.cpp: the cells within the cuts, at the span limits
    void WriteCells();
    static std::int32_t Packed(int w, int h);

    // guards.cpp: cells split until every column and row has its guard
    void WriteCell(int x0, int y0, int w, int h);
    template<typename F>
    void ForEachCell(F f);
    template<bool kColumns>
    void MeetGuards();
    void MeetColumnGuards();
    void MeetRowGuards();

    // memory_bound.cpp: each portion of the list asked for before it is allocated
    void Reserve(Portion portion, const TilingFigures &later);
    TilingFigures LaterFigures(std::uint64_t nh, std::uint64_t nv, std::uint64_t crossings) const;
    void CountMatchings(const LargeArray<int> &groupSize,
                        const LargeArray<std::size_t> &crossingsOf);
    int Workers(std::uint64_t nh, std::uint64_t nv, std::uint64_t crossings) const;
    void RecordHeld(std::size_t more = 0);

    // Given.
    const std::int32_t *m_color;
    int m_w, m_h;
    std::int32_t *m_colSpan;
    std::int32_t *m_rowSpan;
    TilingObserver &m_observer;
    ExactTilingOptions m_options;
    int m_pieceShift = 0; // splitPieceSide as a power of two

    // The progress, the yields and the memory, for every stage.
    int m_lastLine;
    int m_chordLines = 0; // the lines of the chords' steps, after those of the corners
    int m_chordLine = -1; // the last of them reported
    long long m_pendingWork = 0;
    std::thread::id m_owner = std::this_thread::get_id(); // the thread that may call the observer
    std::atomic<long long> *m_chunkWork = nullptr;        // the matchings' chunks' work so far
    const MatchingChunks *m_matchingPlan = nullptr;       // while the matchings run
    Reporting m_reporting;
    std::atomic<bool> m_stopChunks{false};
    ExactTilingStats m_stats;
    TilingFigures m_figures; // the figures of the list, as the stages learn them
    bool m_batching = false;
    int m_batchBlocks = 0;
    std::array<FreshBlock, 8> m_batch{};

    // What the stages leave for the next (see the table above). The large arrays are filled by
    // threads: see LargeBlockAllocator.
    // FindCorners
    LargeArray<Corner> m_corners;
    std::vector<std::size_t> m_rowStart; // first corner of each vertex row
    // FindChords
    LargeArray<Chord> m_horizontal, m_vertical;
    long long m_chordVertices = 0; // the vertices of all chords
    // ChooseChords
    LargeArray<char> m_hChosen, m_vChosen;
    // Per chord, horizontal then vertical: 1 when its group was cut into pieces (empty when
    // none was), 2 for a vertical one that König's walk has met across a piece's edge, and
    // kCrossesPieces added for a horizontal one that crosses a chord of another piece.
    LargeArray<char> m_inPieces;
    static constexpr char kCrossesPieces = 4;
    LargeArray<int> m_vPieceMatch;    // each vertical chord's match in its piece's matching, or -1
    LargeArray<int> m_vNumberInGroup; // each vertical chord's number within its group
    LargeArray<int> m_groupAdj;       // each group's crossings, numbered within it
    // WriteCells, then the guards
    std::vector<char> m_columnGuard, m_rowGuard;
    long long m_cells = 0;
};

} // namespace tesselka::tiling
