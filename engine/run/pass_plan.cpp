#include "engine/run/pass_plan.h"

#include "engine/passes/budget_pass.h"
#include "engine/passes/color_merge.h"
#include "engine/passes/exact_pass.h"
#include "engine/passes/span_merge.h"
#include "engine/run/run_memory.h"
#include "engine/run/run_options.h"

namespace tesselka {

namespace {

// An entry of the plan: `pass` with its options bound by value, so that the plan holds all it
// needs once it is made.
template<class Options>
PlannedPass Bind(std::string_view name, void (*pass)(PixelGrid &, const Options &, RunContext &),
                 const Options &options)
{
    return {name, [pass, options](PixelGrid &grid, RunContext &run) { pass(grid, options, run); }};
}

// What a run holds besides the exact tiling's own bytes, for its out-of-memory message.
std::uint64_t ExactRunBytes(int width, int height)
{
    return RunStateBytes(width, height, true);
}

} // namespace

std::vector<std::string_view> PassPlan::Names() const
{
    std::vector<std::string_view> names{"ReadPixels"};
    for (const PlannedPass &pass : between)
        names.push_back(pass.name);
    names.push_back("BuildHtmlTable");
    return names;
}

PassPlan PlanPasses(const RunOptions &o, BudgetOutcome *budgetOutcome)
{
    PassPlan plan;
    auto &passes = plan.between;
    if (o.maxBytes > 0) {
        // The budget tiling chooses the colours too: no colour merge before it.
        passes.push_back(Bind("TileBudget", &TileBudget,
                              BudgetOptions{o.maxBytes, o.pageBytes, o.table, budgetOutcome}));
        return plan;
    }
    if (o.colorMerge > 0)
        passes.push_back(Bind("MergeColors", &MergeColors, {o.colorMerge, o.KeepsTransparent()}));
    if (o.exact) {
        passes.push_back(Bind("TileExact", &TileExact, ExactOptions{&ExactRunBytes}));
        return plan;
    }
    const auto merge = [&](std::string_view name, auto *pass) {
        passes.push_back(Bind(name, pass, o.mergeArea));
    };
    const bool both = o.colspan && o.rowspan && o.bothspan;
    if (o.colspanFirst) {
        if (o.colspan)
            merge("MergeColspan", &MergeColspan);
        if (o.rowspan)
            merge("MergeRowspan", &MergeRowspan);
        if (both)
            merge("MergeBothspanDown", &MergeBothspanDown);
    } else {
        if (o.rowspan)
            merge("MergeRowspan", &MergeRowspan);
        if (o.colspan)
            merge("MergeColspan", &MergeColspan);
        if (both)
            merge("MergeBothspanAcross", &MergeBothspanAcross);
    }
    return plan;
}

} // namespace tesselka
