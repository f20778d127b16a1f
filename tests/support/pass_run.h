#pragma once

#include "engine/html/html_lines.h"
#include "engine/pixel_grid.h"
#include "engine/run/conversion_settings.h"
#include "engine/run/pass_plan.h"
#include "engine/run/run_context.h"
#include "engine/run/run_options.h"

namespace tesselka::test {

// What a pass works on, for tests and benchmarks that drive the passes' units one at a time
// without a run: a grid, the table's lines, the options read from the settings and a run context
// over a host, begun for the passes those options plan, so that the progress and the yields come
// as in a run.
struct PassRun
{
    // `yieldInterval` as for RunContext.
    explicit PassRun(RunHost &host, int yieldInterval = kYieldInterval)
        : context(host, yieldInterval)
    { }

    // Reads the settings into `options` and begins the context for the passes they plan.
    void UseSettings(const ConversionSettings &settings)
    {
        options = ReadRunOptions(settings);
        context.Begin(static_cast<int>(PlanPasses(options).size()));
    }
    // A grid of all 0 and MaxY + 11 empty lines for a picture of this size, as a run makes them;
    // the old ones go first.
    void CreateRunState(int width, int height)
    {
        grid = PixelGrid{};
        lines = HtmlLines{};
        grid = PixelGrid(width, height);
        lines = HtmlLines(height - 1);
    }
    // The host hears of `pass` as it begins, as in a run.
    void Begin(Pass pass) { context.BeginPass(PassName(pass)); }

    int MaxX() const { return grid.Width() - 1; }
    int MaxY() const { return grid.Height() - 1; }

    RunOptions options;
    PixelGrid grid;
    HtmlLines lines;
    RunContext context;
};

} // namespace tesselka::test
