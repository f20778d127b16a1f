#pragma once

#include "engine/pixel_grid.h"
#include "engine/run/run_context.h"
#include "engine/run/run_options.h"
#include "engine/span_limits.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesselka {

// The sweep that the four span merges share. Across finds runs along rows and writes ColSpan,
// reading RowSpan; Down finds runs along columns and writes RowSpan, reading ColSpan. A pair of
// one colour merges when the plane it reads holds 0 in both cells (BothZero: the single passes)
// or the same mark in both (Equal: the joint passes). Each pass's file makes its one instance.
enum class RunDirection { Across, Down };
enum class MarkTest { BothZero, Equal };

// Why the lines of a merge pass may be done on several threads at once, in any order, with the
// same marks as one thread going line by line:
//  1. A pass reads Color and one span plane (RowSpan across, ColSpan down) and writes only the
//     other one; the planes it reads are written by no one while it runs.
//  2. Within one line (a row across, a column down) every write lands in that line: x - k >= x0
//     and x + 1 <= MaxX across, y - k >= y0 and y + 1 <= MaxY down, in the same row or column.
//  3. A line's decisions read only positions of that line (the pair compared) and its own run
//     counter k, which starts at 0 with the line.
// So a line's marks are a function of what the read planes hold in that line and of what the
// written plane held there before the pass; no line reads what another writes, and none writes
// where another does. This holds for the joint passes as for the single ones: their test compares
// marks of the plane they read (ColSpan for MergeBothspanDown, RowSpan for MergeBothspanAcross),
// which the earlier passes have finished, never the plane they write. What the joint passes do
// not allow is cutting a line: k carries the run from one pair to the next along the line.
// Threads.MergePassesKeepEachLineToItself checks this on the grid itself.
template<RunDirection direction, MarkTest test>
void MergeRuns(PixelGrid &grid, const MergeArea &area, RunContext &run)
{
    constexpr bool kAcross = direction == RunDirection::Across;
    // Browsers clip COLSPAN at 1000 and ROWSPAN at 65534: a run that has reached the limit ends,
    // and the next one starts at the neighbour.
    constexpr int kMaxSpan = kAcross ? kMaxColSpan : kMaxRowSpan;
    const std::ptrdiff_t width = grid.Width();
    const int maxX = grid.Width() - 1;
    const int maxY = grid.Height() - 1;
    const std::int32_t *color = grid.ColorPlane();
    const std::int32_t *read = kAcross ? grid.RowSpanPlane() : grid.ColSpanPlane();
    std::int32_t *mark = kAcross ? grid.ColSpanPlane() : grid.RowSpanPlane();
    // The pair of positions a and b merges: one colour, and the other plane as the pass needs it.
    // The colours are compared first and alone, so that a photo's pairs, which seldom share one,
    // skip the other plane: the branch-free form below in this place made MergeRowspan on a 12 MP
    // photo 25% slower.
    const auto merges = [color, read](std::ptrdiff_t a, std::ptrdiff_t b) {
        if (color[a] != color[b])
            return false;
        if constexpr (test == MarkTest::BothZero)
            return (read[a] | read[b]) == 0;
        else
            return read[a] == read[b];
    };
    // The same test without a branch, as 0 or 1, so that the compiler can make kBlock of them at
    // once with vector instructions: a flat picture's long runs then go kBlock pairs a step.
    constexpr int kBlock = 8;
    const auto pairMerges = [color, read](std::ptrdiff_t a, std::ptrdiff_t b) {
        int m = color[a] == color[b];
        if constexpr (test == MarkTest::BothZero)
            m &= (read[a] | read[b]) == 0;
        else
            m &= read[a] == read[b];
        return m;
    };
    // Whether every one of the kBlock pairs (a + j, a + j + 1) merges, and whether none does.
    struct BlockTest
    {
        bool all;
        bool none;
    };
    const auto testBlock = [&pairMerges](std::ptrdiff_t a) {
        int all = 1;
        int any = 0;
        for (int j = 0; j < kBlock; ++j) {
            const int m = pairMerges(a + j, a + j + 1);
            all &= m;
            any |= m;
        }
        return BlockTest{all != 0, any == 0};
    };

    if constexpr (kAcross) {
        const int x0 = area.firstColumn;
        const auto mergeRow = [&](int y) {
            const std::ptrdiff_t row = y * width;
            int k = 0; // merges made so far in the current run of this row
            // One pair: a run grows by its right pixel, or ends at its left one. The head learns
            // the run's length once, when the run ends, not at every pair: one write a pixel
            // instead of three. Positions outside runs keep what they held.
            const auto step = [&](std::ptrdiff_t a) {
                if (merges(a, a + 1) && k + 2 <= kMaxSpan) {
                    mark[a + 1] = -1;
                    ++k;
                } else if (k > 0) {
                    mark[a - k] = k + 1;
                    k = 0;
                }
            };
            std::ptrdiff_t x = x0;
            for (; x + kBlock <= maxX; x += kBlock) {
                const std::ptrdiff_t a = row + x;
                const BlockTest block = testBlock(a);
                if (block.all && k + kBlock + 1 <= kMaxSpan) {
                    std::fill(mark + a + 1, mark + a + 1 + kBlock, -1);
                    k += kBlock;
                } else if (block.none && k == 0) {
                    // no run here, and none to end
                } else {
                    for (int j = 0; j < kBlock; ++j)
                        step(a + j);
                }
            }
            for (; x < maxX; ++x)
                step(row + x);
            if (k > 0)
                mark[row + maxX - k] = k + 1;
        };
        const int y0 = area.firstRow;
        const int rows = maxY - y0 + 1;
        if (rows <= 0)
            return;
        const long long pairs = std::max(0, maxX - x0); // one yield per compared pair
        const int perChunk = run.RowsPerChunk(grid.Width());
        const int chunks = (rows + perChunk - 1) / perChunk;
        run.RunChunks(
            run.WorkersFor(pairs * rows, chunks), chunks, chunks,
            [&](int chunk, int) {
                const int last = std::min(maxY, y0 + (chunk + 1) * perChunk - 1);
                for (int y = y0 + chunk * perChunk; y <= last; ++y)
                    mergeRow(y);
            },
            [&](int chunk) {
                const int last = std::min(maxY, y0 + (chunk + 1) * perChunk - 1);
                for (int y = y0 + chunk * perChunk; y <= last; ++y) {
                    run.Yield(pairs);
                    run.Line(y, maxY);
                }
            });
    } else {
        // Column by column, but swept row by row across a band of columns: walking down one
        // column strides through memory a whole row at a time, several times slower than reading
        // rows. Each column keeps its own run counter, so its comparisons and writes happen in
        // the same order and with the same values as in a plain column loop, and the progress
        // calls come column by column once the band is done. Measured on 4000 x 3000 pictures,
        // bands of 128, 512, 2048 and 8192 columns: the wider the faster, so a band is as wide
        // as nearly any picture, and only the widest pictures are swept in two to four bands.
        constexpr int kBand = 8192;
        const int y0 = area.firstRow;
        // Rows y0 to rowsEnd - 1 of columns first to last, with their counters in `runs`.
        const auto mergeRows = [&](int first, int last, int rowBegin, int rowEnd, int *runs) {
            // One pair of one column: its run grows by the lower pixel or ends at the upper one.
            const auto step = [&](std::ptrdiff_t a, int &k) {
                if (merges(a, a + width) && k + 2 <= kMaxSpan) {
                    mark[a + width] = -1;
                    ++k;
                } else if (k > 0) {
                    mark[a - k * width] = k + 1;
                    k = 0;
                }
            };
            for (int y = rowBegin; y < rowEnd; ++y) {
                const std::ptrdiff_t row = y * width;
                for (int x = first; x <= last; ++x)
                    step(row + x, runs[x - first]);
            }
        };
        // The heads of the runs that reach the last row, once a column's every pair is done.
        const auto endRuns = [&](int first, int last, int *runs) {
            const std::ptrdiff_t bottom = static_cast<std::ptrdiff_t>(maxY) * width;
            for (int x = first; x <= last; ++x) {
                const int k = runs[x - first];
                if (k > 0)
                    mark[bottom + x - static_cast<std::ptrdiff_t>(k) * width] = k + 1;
            }
        };
        const long long pairsPerColumn = std::max(0, maxY - y0); // one yield per pair
        std::vector<int> runs(static_cast<std::size_t>(std::min<int>(kBand, maxX + 1)));
        for (int band = area.firstColumn; band <= maxX; band += kBand) {
            const int bandLast = std::min(band + kBand - 1, maxX);
            const int columns = bandLast - band + 1;
            // Threads take sub-bands of whole cache lines of columns, each swept down on its own;
            // the yields follow the rows they finish, and the progress calls come once the band
            // is done, as on one thread.
            // Sub-bands are at least one chunk's pixels high and wide, and whole cache lines of
            // 16 columns when wider than one, so that two threads seldom write one line.
            constexpr int kLine = 16;
            const int rowCount = std::max(1, maxY - y0 + 1);
            const int narrowest = static_cast<int>(
                std::clamp<long long>(run.ChunkPixels() / rowCount, 1, 4 * kLine));
            const int workers = run.WorkersFor(pairsPerColumn * columns, columns / narrowest);
            const int subBands = workers == 0 ? 1 : std::min(workers * 2, columns / narrowest);
            const int subWidth = (columns + subBands - 1) / subBands;
            const int step = subWidth < kLine ? subWidth : (subWidth + kLine - 1) / kLine * kLine;
            const int count = (columns + step - 1) / step;
            std::fill(runs.begin(), runs.end(), 0);
            if (workers == 0) {
                // One thread: the band row by row, yielding after each row as after its pairs.
                constexpr int kRowsPerStep = 16;
                for (int y = y0; y < maxY; y += kRowsPerStep) {
                    const int end = std::min(y + kRowsPerStep, maxY);
                    mergeRows(band, bandLast, y, end, runs.data());
                    run.Yield(static_cast<long long>(end - y) * columns);
                }
                endRuns(band, bandLast, runs.data());
            } else {
                struct alignas(64) RowsDone
                {
                    std::atomic<int> rows{0};
                };
                std::vector<RowsDone> done(static_cast<std::size_t>(count));
                long long yielded = 0;
                const auto yieldDone = [&] {
                    long long pairs = 0;
                    for (int b = 0; b < count; ++b) {
                        const int first = band + b * step;
                        const int last = std::min(bandLast, first + step - 1);
                        pairs += static_cast<long long>(
                                     done[static_cast<std::size_t>(b)].rows.load(std::memory_order_relaxed))
                            * (last - first + 1);
                    }
                    run.Yield(pairs - yielded);
                    yielded = pairs;
                };
                run.RunChunks(
                    workers, count, count,
                    [&](int b, int) {
                        const int first = band + b * step;
                        const int last = std::min(bandLast, first + step - 1);
                        int *k = runs.data() + (first - band);
                        constexpr int kRowsPerStep = 16;
                        for (int y = y0; y < maxY; y += kRowsPerStep) {
                            const int end = std::min(y + kRowsPerStep, maxY);
                            mergeRows(first, last, y, end, k);
                            done[static_cast<std::size_t>(b)].rows.store(end - y0, std::memory_order_relaxed);
                        }
                        endRuns(first, last, k);
                    },
                    [&](int) { yieldDone(); }, yieldDone);
                run.Yield(pairsPerColumn * columns - yielded);
            }
            for (int x = band; x <= bandLast; ++x)
                run.Line(x, maxX);
        }
    }
}

} // namespace tesselka
