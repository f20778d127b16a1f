/*
 * Runs the shared MergeRuns pass downwards, pairing cells by equal marks.
 */
#include "engine/span_merge.h"

#include "engine/span_runs.h"

namespace tesselka {

void MergeBothspanDown(PixelGrid &grid, const MergeArea &area, RunContext &run)
{
    MergeRuns<RunDirection::Down, MarkTest::Equal>(grid, area, run);
}

} // namespace tesselka
