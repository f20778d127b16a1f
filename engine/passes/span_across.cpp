// The span merges along rows: MergeColspan and MergeBothspanAcross.
#include "engine/passes/span_merge.h"

#include "engine/context/run_context.h"
#include "engine/passes/span_pairs.h"
#include "engine/pixel_grid.h"
#include "engine/span_limits.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tesselka {

namespace {

// Runs of one colour along each row become ColSpan heads, reading RowSpan (span_pairs.h). Rows
// are independent, so they go to the pass's threads in any order.
template<MarkTest test>
void MergeAcross(PixelGrid &grid, const MergeArea &area, RunContext &run)
{
    const SpanPairs<test> gridPairs(grid, grid.RowSpanPlane());
    constexpr int kBlock = SpanPairs<test>::kBlock;
    std::int32_t *const gridMark = grid.ColSpanPlane();
    const std::ptrdiff_t width = grid.Width();
    const int maxX = grid.Width() - 1;
    const int x0 = area.firstColumn;
    const long long pairsPerRow = std::max(0, maxX - x0); // a yield per compared pair

    const auto mergeRow = [=](int y, int) {
        // Copies of its own, which no write to the plane can change, keep the row's loop in
        // registers: through the pass's own, a flat picture's rows took 20% more instructions.
        const SpanPairs<test> pairs = gridPairs;
        std::int32_t *const mark = gridMark;
        const std::ptrdiff_t row = y * width;
        int k = 0; // merges made so far in the current run of this row
        // One pair: a run grows by its right pixel, or ends at its left one. The head learns the
        // run's length once, when the run ends, not at every pair: one write a pixel instead of
        // three. Positions outside runs keep what they held. Browsers clip COLSPAN at 1000: a
        // run that has reached it ends, and the next one starts at the neighbour.
        const auto step = [&](std::ptrdiff_t a) {
            if (pairs.Merge(a, a + 1) && k + 2 <= kMaxColSpan) {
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
            const auto block = pairs.TestBlock(a);
            if (block.all && k + kBlock + 1 <= kMaxColSpan) {
                std::fill(mark + a + 1, mark + a + 1 + kBlock, -1);
                k += kBlock;
            } else if (!block.none || k != 0) { // else: no run here, and none to end
                for (int j = 0; j < kBlock; ++j)
                    step(a + j);
            }
        }
        for (; x < maxX; ++x)
            step(row + x);
        if (k > 0)
            mark[row + maxX - k] = k + 1;
        return pairsPerRow;
    };

    RowSweep rows;
    rows.first = area.firstRow;
    rows.last = grid.Height() - 1;
    rows.width = grid.Width();
    rows.work = pairsPerRow * std::max(0, rows.last - rows.first + 1);
    run.ForRows(rows, mergeRow);
}

} // namespace

void MergeColspan(PixelGrid &grid, const MergeArea &area, RunContext &run)
{
    MergeAcross<MarkTest::BothZero>(grid, area, run);
}

void MergeBothspanAcross(PixelGrid &grid, const MergeArea &area, RunContext &run)
{
    MergeAcross<MarkTest::Equal>(grid, area, run);
}

} // namespace tesselka
