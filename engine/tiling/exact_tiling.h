#pragma once

#include "engine/span_limits.h"

#include <cstdint>
#include <functional>

namespace tesselka {

// Partitions a picture into rectangles of one colour with as few cells as it can, such that every
// column holds a cell one column wide and every row a cell one row high (the guards: they fix
// every column's width and every row's height in a browser), and no cell is wider or taller than
// the span limits.
//
// The partition of each 4-connected region of one colour is the minimum one: chords between two
// concave corners of the region, the largest set of them that do not touch (a maximum independent
// set of the bipartite graph of crossing horizontal and vertical chords, from a maximum matching
// by Hopcroft-Karp and König's theorem), then one cut from every concave corner still left. Where
// the matching does not finish within its bound, the chords come from the matching it has: still
// a partition into rectangles, a few cells above the minimum. A group of crossing chords of more
// than splitGroupChords (the one region of scattered dots or noise) is matched in pieces side by
// side, and König's choice taken over the whole group from their matchings: the same rectangles,
// a few tenths of a percent more cells at the most. The guards are then met by splitting
// cells, at a cell's edge wherever one lies in the column or row, which costs one cell a column or
// row, or a cell into single lines where all of its lines need one, a cell less.

// What a tiling reports on the way, so that its caller can yield and move its progress. Both may
// throw to stop the tiling (a stopped run); the planes are then left half-written.
class TilingObserver
{
public:
    virtual ~TilingObserver() = default;
    // `units` more units of work done, about one per pixel of a sweep.
    virtual void Work(long long units) = 0;
    // Line `current` of `last` done; the call with current == last comes last of all.
    virtual void Line(int current, int last) = 0;
    // Called on this thread before each of the tiling's larger allocations, with what it holds
    // now and the most it takes on top before its next call: the corners once they are counted,
    // the chords and their tables once those are counted, the pieces of groups it cuts (see
    // ExactTilingOptions), then the matchings' lists. May throw
    // to refuse (the tiling then stops, its planes half-written), which is how a run refuses a
    // picture whose own corners and chords do not fit, before it allocates them.
    // `atMost` is the most it may hold in all, as far as its counts so far tell.
    virtual void Reserve(std::uint64_t /*held*/, std::uint64_t /*more*/, std::uint64_t /*atMost*/)
    { }
    // How many threads may share work of about `units` units cut into `chunks` chunks: 1 for
    // this thread alone.
    virtual int Workers(long long /*units*/, int /*chunks*/) { return 1; }
    // Runs work(chunk, worker) for every chunk from 0 to count - 1 on up to `workers` threads at
    // once (`worker`, below `workers`, names the thread, so that work can keep state per thread),
    // and report(chunk) on this thread for each chunk in order once it is done; waiting(), when
    // given, about every millisecond on this thread while the next chunk to report is not done.
    // Only report and waiting may call Work and Line (and work, when it runs on this thread).
    // Whatever work, report or waiting throws ends the chunks and is thrown here.
    virtual void ForChunks(int count, int /*workers*/,
                           const std::function<void(int chunk, int worker)> &work,
                           const std::function<void(int chunk)> &report,
                           const std::function<void()> & /*waiting*/ = {})
    {
        for (int chunk = 0; chunk < count; ++chunk) {
            work(chunk, 0);
            report(chunk);
        }
    }
};

struct ExactTilingOptions
{
    bool guards = true;            // split cells until every column and row has its guard
    int maxColSpan = kMaxColSpan;  // the widest cell, at most 1023
    int maxRowSpan = kMaxRowSpan;  // the tallest cell
    int maxMatchingPhases = 40;    // rounds the matching of crossing chords may take
    // A group of more crossing chords than this is cut into pieces, squares of splitPieceSide
    // pixels (rounded down to a power of two), that are matched each on its own (a few cells
    // more where the pieces meet).
    int splitGroupChords = 1 << 18;
    int splitPieceSide = 512;
    // The rounds a piece's matching may take: its last rounds find a few long paths each, and
    // König's choice across the pieces loses few cells for them (see SplitHugeGroups).
    int maxPieceMatchingPhases = 3;
    // A picture of at least this many concave corners moves its progress during the steps of
    // the chords too (their lines come between the corners' and the cells').
    int progressCorners = 1 << 16;
    // How the work is shared out among the observer's threads, which changes nothing of the
    // cells (tests make both small): the pixels of a band of rows, and the chords of a chunk.
    int bandPixels = 1 << 17;
    int chunkChords = 1 << 12;
};

struct ExactTilingStats
{
    long long concaveCorners = 0;
    long long chords = 0;
    long long chosenChords = 0;    // chords drawn as cuts
    bool matchingStopped = false;  // a group's matching reached its bound before the largest
    long long splitGroups = 0;     // groups of crossing chords cut into pieces
    long long splitSteps = 0;      // rounds of König's walk across the groups cut into pieces
    long long partitionCells = 0;  // cells after the partition and the span limits
    long long cells = 0;           // cells in the end, guards included
    std::uint64_t peakBytes = 0;   // the most the tiling's own vectors held at once
    std::uint64_t reservedBytes = 0; // the most held + more of its calls of Reserve
};

// The most bytes TileExactly allocates for a width x height picture, whatever its pixels: about
// 78 a pixel (a concave corner at every inner vertex, a chord from every second one, a crossing
// at every vertex, every chord in the matchings' lists at once; 91 on a picture large enough to
// have groups cut into pieces) and a few dozen a line. Real pictures need a small part of it,
// which the tiling asks its observer for as it learns it (TilingObserver::Reserve). Both this
// and ExactTilingLeastBytes are sums over the list of the tiling's arrays that its stages
// allocate from (engine/tiling/tiling_arrays.h).
std::uint64_t ExactTilingBytes(int width, int height);

// What TileExactly allocates whatever the pixels: its tables per row and column, and what it
// takes after the corners and chords are gone. A run counts this before the picture is read.
std::uint64_t ExactTilingLeastBytes(int width, int height);

// Tiles the width x height picture in `color` (row by row) and writes the cells as span marks
// into `colSpan` and `rowSpan`, which must hold 0 everywhere on entry and are used as scratch
// space on the way (their pages first written by the observer's threads, rows shared out). A
// cell of c columns and r rows with its top left at (x, y) gets ColSpan c and RowSpan r at (x, y)
// (0 for a span of 1); the rest of its top row holds ColSpan -1, and its other rows RowSpan -1, so
// that a position is a cell exactly when neither of its marks is -1.
// Allocates at most ExactTilingBytes(width, height) for the corners and chords and throws
// std::bad_alloc when it cannot, or whatever the observer throws.
ExactTilingStats TileExactly(const std::int32_t *color, int width, int height,
                             std::int32_t *colSpan, std::int32_t *rowSpan,
                             TilingObserver &observer, const ExactTilingOptions &options = {});

} // namespace tesselka
