/*
 * Runs the shared MergeRuns pass across, with the BothZero mark test.
 */
#include "engine/span_merge.h"

#include "engine/span_runs.h"

namespace tesselka {

void MergeColspan(PixelGrid &grid, const MergeArea &area, RunContext &run)
{
    MergeRuns<RunDirection::Across, MarkTest::BothZero>(grid, area, run);
}

} // namespace tesselka
