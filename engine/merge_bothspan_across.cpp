/*
 * Runs the shared MergeRuns pass across, pairing cells by equal marks.
 */
#include "engine/span_merge.h"

#include "engine/span_runs.h"

namespace tesselka {

void MergeBothspanAcross(PixelGrid &grid, const MergeArea &area, RunContext &run)
{
    MergeRuns<RunDirection::Across, MarkTest::Equal>(grid, area, run);
}

} // namespace tesselka
