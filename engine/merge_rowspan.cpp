/*
 * Runs the shared MergeRuns pass downwards, with the BothZero mark test.
 */
#include "engine/span_merge.h"

#include "engine/span_runs.h"

namespace tesselka {

void MergeRowspan(PixelGrid &grid, const MergeArea &area, RunContext &run)
{
    MergeRuns<RunDirection::Down, MarkTest::BothZero>(grid, area, run);
}

} // namespace tesselka
