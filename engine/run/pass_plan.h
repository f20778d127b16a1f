#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace tesselka {

class PixelGrid;
class RunContext;
struct BudgetOutcome;
struct RunOptions;

// One pass of a run's plan: the name the host hears as it begins (RunHost::PassStarted) and the
// pass with its options bound. Every pass between the two ends has one form,
// `void Name(PixelGrid &, const NameOptions &, RunContext &)`, and its entry binds the options.
struct PlannedPass
{
    std::string_view name;
    std::function<void(PixelGrid &, RunContext &)> run;
};

// The passes of a run, in order. The two ends are not in the list, since their data comes from
// and goes to outside the grid: ReadPixels (passes/read_pixels.h) is the decoder's, which writes
// the Color plane, and BuildHtmlTable (html/html_table.h) writes the page. Between them come
// MergeColors when asked for, then the exact tiling or the span merges that the options leave
// on, in the order they choose; with a byte budget only the budget tiling, which tells
// `budgetOutcome` what it made. The run's progress counts all of them.
struct PassPlan
{
    std::vector<PlannedPass> between;

    int Count() const { return static_cast<int>(between.size()) + 2; }
    // Every pass's name in order, the two ends included.
    std::vector<std::string_view> Names() const;
};

PassPlan PlanPasses(const RunOptions &options, BudgetOutcome *budgetOutcome = nullptr);

} // namespace tesselka
