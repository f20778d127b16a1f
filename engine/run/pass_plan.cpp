/*
 * Turns a run's options into its ordered list of passes, and a pass into the name the host hears.
 * When exact is on, the tiling takes the place of the span merges, whatever their flags say.
 */
#include "engine/run/pass_plan.h"

#include "engine/run/run_options.h"

namespace tesselka {

std::string_view PassName(Pass pass)
{
    switch (pass) {
    case Pass::ReadPixels:
        return "ReadPixels";
    case Pass::MergeColors:
        return "MergeColors";
    case Pass::MergeColspan:
        return "MergeColspan";
    case Pass::MergeRowspan:
        return "MergeRowspan";
    case Pass::MergeBothspanDown:
        return "MergeBothspanDown";
    case Pass::MergeBothspanAcross:
        return "MergeBothspanAcross";
    case Pass::TileExact:
        return "TileExact";
    case Pass::BuildHtmlTable:
        return "BuildHtmlTable";
    }
    // Reached only by a value that is no enumerator; without a default case, compilers can warn
    // about a pass left unnamed.
    return {};
}

std::vector<Pass> PlanPasses(const RunOptions &o)
{
    std::vector<Pass> plan{Pass::ReadPixels};
    if (o.colorMerge > 0)
        plan.push_back(Pass::MergeColors);
    // Turning off any one of the three drops the block merge. Default options plan five passes:
    // ReadPixels, MergeColspan, MergeRowspan, MergeBothspanDown, BuildHtmlTable.
    const bool both = o.colspan && o.rowspan && o.bothspan;
    if (o.exact) {
        plan.push_back(Pass::TileExact);
    } else if (o.colspanFirst) {
        if (o.colspan)
            plan.push_back(Pass::MergeColspan);
        if (o.rowspan)
            plan.push_back(Pass::MergeRowspan);
        if (both)
            plan.push_back(Pass::MergeBothspanDown);
    } else {
        if (o.rowspan)
            plan.push_back(Pass::MergeRowspan);
        if (o.colspan)
            plan.push_back(Pass::MergeColspan);
        if (both)
            plan.push_back(Pass::MergeBothspanAcross);
    }
    plan.push_back(Pass::BuildHtmlTable);
    return plan;
}

} // namespace tesselka
