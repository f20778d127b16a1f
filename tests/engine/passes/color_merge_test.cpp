#include "engine/passes/color_merge.h"

#include "engine/transparent_color.h"
#include "tests/support/pass_state.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>

#include <string>

namespace tesselka {
namespace {

struct ColorCase
{
    const char *exponent;
    std::uint32_t before;
    std::uint32_t after;
};

TEST(MergeColors, MovesEveryComponentToTheCentreOfItsBand)
{
    // clang-format off
    const ColorCase cases[] = {
        {"3",   0x00FF00, 0x04FC04},  // pure green: red 4, green 252, blue 4
        {"7",   0xFFFFFF, 0xC0C0C0},
        {"7",   0x123456, 0x404040},
        {"1",   0x000000, 0x010101},  // no component stays 0
        {"8",   0xFFFFFF, 0xC0C0C0},  // 8 and more work as 7
        {"100", 0x123456, 0x404040},
        {"2",   0xFEFDFC, 0xFEFEFE},
        {"4",   0x0F1011, 0x081818},
        {"6",   0x3F4080, 0x2060A0},
        {"0.5", 0x000000, 0x010101},  // q = 1.41: 0.71 rounds to 1
        {"0.5", 0x020100, 0x020101},  // 1: 0.71 -> 1; 2: 1.41 + 0.71 = 2.12 -> 2
        // fractional exponents can put the top band's centre above 255: held at 255
        {"6.9", 0xFFFFFF, 0xFFFFFF},
        {"6.9", 0x000000, 0x3C3C3C},  // 59.71 -> 60
    };
    // clang-format on
    for (const ColorCase &c : cases) {
        SCOPED_TRACE(std::string(c.exponent) + " on " + std::to_string(c.before));
        test::RecordingHost host;
        test::PassState run(host);
        ConversionSettings s;
        s.ColorMerge = c.exponent;
        run.UseSettings(s);
        run.CreateRunState(1, 1);
        run.grid.Color(0, 0) = static_cast<std::int32_t>(c.before);
        run.Begin("MergeColors");
        MergeColors(run.grid, {run.options.colorMerge, run.options.KeepsTransparent()}, run.context);
        EXPECT_EQ(static_cast<std::uint32_t>(run.grid.Color(0, 0)), c.after);
        EXPECT_EQ(run.grid.ColSpan(0, 0), 0);
        EXPECT_EQ(run.grid.RowSpan(0, 0), 0);
    }
}

// A centre exactly halfway between two whole numbers goes to the even one, not away from zero:
// with an exponent this small the band is 1 wide and every centre is c + 0.5.
TEST(MergeColors, RoundsHalfwayCentresToEven)
{
    test::RecordingHost host;
    test::PassState run(host);
    ConversionSettings s;
    s.ColorMerge = "1e-300";
    run.UseSettings(s);
    run.CreateRunState(3, 1);
    run.grid.Color(0, 0) = 0x000000; // 0.5 -> 0
    run.grid.Color(1, 0) = 0x010203; // 1.5 -> 2, 2.5 -> 2, 3.5 -> 4
    run.grid.Color(2, 0) = 0xFFFEFD; // 255.5 -> 256, held at 255; 254.5 -> 254; 253.5 -> 254
    run.Begin("MergeColors");
    MergeColors(run.grid, {run.options.colorMerge, run.options.KeepsTransparent()}, run.context);
    EXPECT_EQ(run.grid.Color(0, 0), 0x000000);
    EXPECT_EQ(run.grid.Color(1, 0), 0x020204);
    EXPECT_EQ(run.grid.Color(2, 0), 0xFFFEFE);
}

// A transparent pixel has no colour to move: a run that keeps transparent pixels leaves it as it
// is and merges the colours beside it as any run does.
TEST(MergeColors, LeavesTransparentPixelsWhereTheRunKeepsThem)
{
    for (const bool byColor : {false, true}) {
        SCOPED_TRACE(byColor ? "--transparent-color" : "--transparent");
        test::RecordingHost host;
        test::PassState run(host);
        ConversionSettings s;
        s.ColorMerge = "7";
        if (byColor)
            s.TransparentColor = "00FF00";
        else
            s.Transparent = true;
        run.UseSettings(s);
        ASSERT_TRUE(run.options.KeepsTransparent());
        run.CreateRunState(2, 1);
        run.grid.Color(0, 0) = static_cast<std::int32_t>(kTransparent);
        run.grid.Color(1, 0) = 0x123456;
        run.Begin("MergeColors");
        MergeColors(run.grid, {run.options.colorMerge, run.options.KeepsTransparent()}, run.context);
        EXPECT_EQ(static_cast<std::uint32_t>(run.grid.Color(0, 0)), kTransparent);
        EXPECT_EQ(run.grid.Color(1, 0), 0x404040);
    }
}

TEST(MergeColors, ReportsOncePerRow)
{
    test::RecordingHost host;
    test::PassState run(host, 1);
    ConversionSettings s;
    s.ColorMerge = "1";
    run.UseSettings(s);
    run.CreateRunState(2, 3);
    run.Begin("MergeColors");
    MergeColors(run.grid, {run.options.colorMerge, run.options.KeepsTransparent()}, run.context);
    EXPECT_EQ(host.BarWidths().size(), 3u);
    EXPECT_EQ(host.YieldsPerPass().at("MergeColors"), 6);
}

} // namespace
} // namespace tesselka
