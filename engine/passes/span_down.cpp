// The span merges down columns: MergeRowspan and MergeBothspanDown.
#include "engine/passes/span_merge.h"

#include "engine/context/run_context.h"
#include "engine/passes/span_pairs.h"
#include "engine/pixel_grid.h"
#include "engine/span_limits.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesselka {

namespace {

// Runs of one colour down each column become RowSpan heads, reading ColSpan (span_pairs.h). The
// run context sweeps bands of columns row by row (ForColumns); each column keeps its own run
// counter, so its comparisons and writes happen in the same order and with the same values as in
// a plain loop down the column.
template<MarkTest test>
void MergeDown(PixelGrid &grid, const MergeArea &area, RunContext &run)
{
    const SpanPairs<test> pairs(grid, grid.ColSpanPlane());
    std::int32_t *mark = grid.RowSpanPlane();
    const std::ptrdiff_t width = grid.Width();
    // Each column's merges so far in its current run.
    std::vector<int> runs(static_cast<std::size_t>(grid.Width()));

    // The pairs from rows rowBegin to rowEnd - 1 down to the row below, in columns first to last:
    // a column's run grows by the lower pixel or ends at the upper one. Browsers clip ROWSPAN at
    // 65534: a run that has reached it ends, and the next one starts below.
    const auto down = [&](int first, int last, int rowBegin, int rowEnd) {
        for (int y = rowBegin; y < rowEnd; ++y) {
            const std::ptrdiff_t row = y * width;
            for (int x = first; x <= last; ++x) {
                int &k = runs[static_cast<std::size_t>(x)];
                const std::ptrdiff_t a = row + x;
                if (pairs.Merge(a, a + width) && k + 2 <= kMaxRowSpan) {
                    mark[a + width] = -1;
                    ++k;
                } else if (k > 0) {
                    mark[a - k * width] = k + 1;
                    k = 0;
                }
            }
        }
    };
    // The heads of the runs that reach the last row.
    const auto finish = [&](int first, int last) {
        const std::ptrdiff_t bottom = static_cast<std::ptrdiff_t>(grid.Height() - 1) * width;
        for (int x = first; x <= last; ++x) {
            const int k = runs[static_cast<std::size_t>(x)];
            if (k > 0)
                mark[bottom + x - static_cast<std::ptrdiff_t>(k) * width] = k + 1;
        }
    };

    ColumnSweep columns;
    columns.first = area.firstColumn;
    columns.last = grid.Width() - 1;
    columns.firstRow = area.firstRow;
    columns.height = grid.Height();
    run.ForColumns(columns, down, finish);
}

} // namespace

void MergeRowspan(PixelGrid &grid, const MergeArea &area, RunContext &run)
{
    MergeDown<MarkTest::BothZero>(grid, area, run);
}

void MergeBothspanDown(PixelGrid &grid, const MergeArea &area, RunContext &run)
{
    MergeDown<MarkTest::Equal>(grid, area, run);
}

} // namespace tesselka
