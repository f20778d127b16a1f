#pragma once

namespace tesselka {

class PixelGrid;
class RunContext;

// The part of the grid the span merges work on: the skip options keep row 0 and column 0 out of
// every merge, in all four passes alike.
struct MergeArea
{
    int firstRow = 0;
    int firstColumn = 0;
};

// The span merges: the two along rows in span_across.cpp, the two down columns in
// span_down.cpp, over the pair test they share (span_pairs.h). Each yields once per compared pair
// and reports each row (across) or column (down). No span grows beyond the browsers' limits
// (span_limits.h).

// Horizontal runs of one colour become COLSPAN heads. RowSpan is only read: a cell that already
// lies in a vertical run ends the horizontal run and starts none.
void MergeColspan(PixelGrid &grid, const MergeArea &area, RunContext &run);

// Vertical runs of one colour become ROWSPAN heads, keeping off the cells of horizontal runs.
void MergeRowspan(PixelGrid &grid, const MergeArea &area, RunContext &run);

// After MergeColspan and MergeRowspan: stacks cells of one colour with equal ColSpan marks, so
// that horizontal runs of the same start and width in consecutive rows become one block. Runs of
// ColSpan 0 come out as MergeRowspan left them.
void MergeBothspanDown(PixelGrid &grid, const MergeArea &area, RunContext &run);

// The mirror image for the rowspan-first order: joins cells of one colour with equal RowSpan
// marks, so that vertical runs of the same start and height in adjacent columns become one block.
void MergeBothspanAcross(PixelGrid &grid, const MergeArea &area, RunContext &run);

} // namespace tesselka
