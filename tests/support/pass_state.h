#pragma once

#include "engine/context/run_context.h"
#include "engine/passes/read_pixels.h"
#include "engine/picture.h"
#include "engine/pixel_grid.h"
#include "engine/run/pass_plan.h"
#include "engine/run/run_options.h"
#include "engine/settings/conversion_settings.h"

#include "tests/support/html_lines.h"

#include <string_view>

namespace tesselka::test {

// What a pass works on, for tests and benchmarks that drive the passes' units one at a time
// without a run: a grid, the table's lines, the options read from the settings and a run context
// over a host, begun for the passes those options plan, so that the progress and the yields come
// as in a run.
struct PassState
{
    // `yieldInterval` as for RunContext.
    explicit PassState(RunHost &host, int yieldInterval = kYieldInterval)
        : context(host, yieldInterval)
    { }

    // Reads the settings into `options` and begins the context for the passes they plan.
    void UseSettings(const ConversionSettings &settings)
    {
        options = ReadRunOptions(settings);
        context.Begin(PlanPasses(options).Count());
    }
    // A grid of all 0 and MaxY + 11 empty lines for a picture of this size; the old ones go
    // first.
    void CreateRunState(int width, int height)
    {
        grid = PixelGrid{};
        lines = HtmlLines{};
        grid = PixelGrid(width, height);
        lines = HtmlLines(height - 1);
    }
    // The host hears of the pass `name` as it begins, as in a run.
    void Begin(std::string_view name) { context.BeginPass(name); }

    // ReadPixels over `picture`, handed to it as a decoder hands its rows on (SendPicture): the
    // pass begun, its colours composed and marked as the options say. The grid is made for the
    // picture's size unless it has that size already, so that a benchmark may touch its pages
    // first.
    void ReadPicture(const Picture &picture)
    {
        ReadPixelsOptions read{options.composition, options.transparentColor};
        ReadPixels pass(grid, read, context, [this](int width, int height, std::size_t) {
            if (grid.Width() != width || grid.Height() != height)
                CreateRunState(width, height);
        });
        SendPicture(picture, pass);
    }

    int MaxX() const { return grid.Width() - 1; }
    int MaxY() const { return grid.Height() - 1; }

    RunOptions options;
    PixelGrid grid;
    HtmlLines lines;
    RunContext context;
};

} // namespace tesselka::test
