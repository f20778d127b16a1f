#include "engine/context/run_context.h"
#include "engine/conversion_error.h"
#include "engine/passes/span_merge.h"
#include "engine/pixel_grid.h"
#include "engine/run/run_options.h"

#include "tests/support/recording_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tesselka {
namespace {

using test::RecordingHost;

// Yields in portions, as the passes give them for a row or a chunk, ask the host after the same
// units as single yields do: the host's calls counted after each portion agree, for intervals
// that a portion spans many times, exactly once, or not at all.
TEST(RunContext, YieldsInPortionsAskTheHostWhereSingleYieldsWould)
{
    std::mt19937 random(7);
    std::vector<long long> portions{0, 1, 2, 4095, 4096, 4097, 1, 0, 12289, 3};
    for (int i = 0; i < 200; ++i)
        portions.push_back(std::uniform_int_distribution<long long>(0, 9000)(random));
    for (const int interval : {1, 2, 3, 4096, 5000}) {
        SCOPED_TRACE("interval " + std::to_string(interval));
        RecordingHost singleHost, portionHost;
        RunContext single(singleHost, interval), portion(portionHost, interval);
        std::vector<std::size_t> singleCalls, portionCalls;
        for (const long long count : portions) {
            for (long long u = 0; u < count; ++u)
                single.Yield();
            portion.Yield(count);
            singleCalls.push_back(singleHost.calls.size());
            portionCalls.push_back(portionHost.calls.size());
        }
        EXPECT_EQ(portionCalls, singleCalls);
        EXPECT_GT(portionHost.calls.size(), 0u);
    }
}

// A host that asks the run to stop ends it at the next yield that reaches the host, by a
// ConversionError of kind Cancelled, whether the yield is single or a portion.
TEST(RunContext, StopsAtTheYieldThatReachesTheHost)
{
    for (const bool portions : {false, true}) {
        SCOPED_TRACE(portions ? "portions" : "single");
        RecordingHost host;
        host.onProcessEvents = [] { return false; };
        RunContext run(host, 10);
        for (int u = 0; u < 9; ++u)
            run.Yield();
        try {
            if (portions)
                run.Yield(5);
            else
                run.Yield();
            ADD_FAILURE() << "the run went on";
        } catch (const ConversionError &error) {
            EXPECT_EQ(error.Kind(), ErrorKind::Cancelled);
        }
        EXPECT_THAT(host.calls, testing::ElementsAre("yield"));
    }
}

// A pass runs over a grid and a context alone, without a run around it: the marks, and the
// progress as the host's text and bar make it, line by line.
TEST(RunContext, DrivesAPassWithoutARun)
{
    PixelGrid grid(5, 2);
    const int colours[2][5] = {{1, 1, 1, 2, 2}, {3, 4, 4, 4, 4}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x)
            grid.Color(x, y) = colours[y][x];
    }
    RecordingHost host;
    host.recordYields = false;
    RunContext run(host);
    run.Begin(2);
    MergeColspan(grid, MergeArea{}, run);
    std::vector<int> marks;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x)
            marks.push_back(grid.ColSpan(x, y));
    }
    EXPECT_THAT(marks, testing::ElementsAre(3, -1, -1, 2, -1, 0, 4, -1, -1, -1));
    EXPECT_THAT(host.calls, testing::ElementsAre("text 処理中(0%)", "bar 0", "text 処理中(50%)",
                                                 "bar 50"));
    EXPECT_EQ(run.ProgressBase(), 50);
}

} // namespace
} // namespace tesselka
