#pragma once

#include <string_view>
#include <vector>

namespace tesselka {

struct RunOptions;

// The passes of a run, by the names the host hears (RunHost::PassStarted).
enum class Pass {
    ReadPixels,
    MergeColors,
    MergeColspan,
    MergeRowspan,
    MergeBothspanDown,
    MergeBothspanAcross,
    TileExact,
    BuildHtmlTable,
};

std::string_view PassName(Pass pass);

// The passes a run with these options makes, in order: ReadPixels first, BuildHtmlTable last, and
// between them MergeColors when asked for, then the exact tiling or the span merges that the
// options leave on, in the order they choose. The run's progress counts them.
std::vector<Pass> PlanPasses(const RunOptions &options);

} // namespace tesselka
