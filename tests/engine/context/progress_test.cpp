#include "engine/output/output_path.h"
#include "engine/run/conversion.h"

#include "tests/support/pass_state.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tesselka {
namespace {

using test::RecordingHost;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Settings whose pass count is `passes` (2 to 6).
ConversionSettings SettingsWithPasses(int passes)
{
    ConversionSettings s;
    s.NoColspan = passes < 4;
    s.NoRowspan = passes < 3;
    s.NoBothspan = passes < 5;
    s.ColorMerge = passes == 6 ? "1" : "0";
    if (passes == 3)
        s.NoColspan = false, s.NoRowspan = true;
    return s;
}

struct Call
{
    int current, last;
    int percent;   // shown by the call
    int baseAfter; // ProgressBase after it
};

struct ProgressCase
{
    const char *name;
    int passCount;
    int startBase;
    std::vector<Call> calls;
};

// clang-format off
const ProgressCase kProgress[] = {
    {"FirstCallOfARunShowsZero",        5, 0,  {{0, 99, 0, 0}}},
    {"RowFortyNineOfAHundredShowsTen",  5, 0,  {{49, 99, 10, 0}}},
    {"LastRowClosesThePassShare",       5, 0,  {{99, 99, 20, 20}}},
    {"NextPassStartsAtTheBase",         5, 20, {{0, 49, 20, 20}, {49, 49, 40, 40}}},
    {"HalfRoundsUp",                    2, 0,  {{1, 100, 1, 0}, {3, 200, 1, 0}}},
    {"ThreePassesEndAtNinetyNine",      3, 66, {{10, 10, 99, 99}}},
    {"SixPassesHoldAtAHundred",         6, 85, {{7, 7, 100, 100}}},
    {"LastIndexZeroIsAWholePass",       4, 25, {{0, 0, 50, 50}}},
    {"LastIndexZeroAtTheEnd",           6, 85, {{0, 0, 100, 100}}},
};
// clang-format on

class Progress : public testing::TestWithParam<ProgressCase>
{ };

TEST_P(Progress, ShowsTheShareOfTheWholeRun)
{
    const ProgressCase &c = GetParam();
    RecordingHost host;
    test::PassState run(host);
    run.UseSettings(SettingsWithPasses(c.passCount));
    ASSERT_EQ(run.context.PassCount(), c.passCount);
    // Reach the starting base through whole passes of one row each; a fault in the arithmetic
    // that never gets there fails here instead of looping.
    for (int pass = 0; run.context.ProgressBase() < c.startBase; ++pass) {
        ASSERT_LT(pass, c.passCount) << "the base never reaches " << c.startBase;
        run.context.UpdateProgress(0, 0);
    }
    ASSERT_EQ(run.context.ProgressBase(), c.startBase);
    for (const Call &call : c.calls) {
        host.calls.clear();
        run.context.UpdateProgress(call.current, call.last);
        const std::string text = "処理中(" + std::to_string(call.percent) + "%)";
        EXPECT_THAT(host.calls, ElementsAre("text " + text, "bar " + std::to_string(call.percent)));
        EXPECT_EQ(run.context.ProgressBase(), call.baseAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, Progress, testing::ValuesIn(kProgress),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(Progress, BasesAfterEachPassFollowThePassCount)
{
    // clang-format off
    const struct { int passes; std::vector<int> bases; } cases[] = {
        {2, {50, 100}},
        {3, {33, 66, 99}},
        {4, {25, 50, 75, 100}},
        {5, {20, 40, 60, 80, 100}},
        {6, {17, 34, 51, 68, 85, 100}},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.passes);
        RecordingHost host;
        test::PassState run(host);
        run.UseSettings(SettingsWithPasses(c.passes));
        std::vector<int> bases;
        for (int pass = 0; pass < c.passes; ++pass) {
            for (int row = 0; row <= 9; ++row)
                run.context.UpdateProgress(row, 9);
            bases.push_back(run.context.ProgressBase());
        }
        EXPECT_EQ(bases, c.bases);
    }
}

// A whole run of two passes over a picture of two rows.
TEST(Progress, TwoPassesOverTwoRows)
{
    test::TempFolder folder;
    RecordingHost host;
    host.picture = test::PictureFromRows({"R", "G"});
    Conversion conversion(host);
    ConversionSettings s = SettingsWithPasses(2);
    s.ImagePath = TextFromPath(folder / "p.bmp");
    conversion.RunConversion(s);
    EXPECT_THAT(host.Texts(),
                ElementsAre("処理中", "処理中(0%)", "処理中(50%)", "処理中(50%)", "処理中(100%)"));
    EXPECT_THAT(host.BarWidths(), ElementsAre(1, 0, 50, 50, 100));
}

// Column passes report per column, row passes per row; the skip options leave out line 0, and a
// pass whose range is empty reports nothing and never adds its share. All five-pass runs, so
// each pass is worth 20.
TEST(Progress, EveryPassReportsItsLinesInOrder)
{
    test::TempFolder folder;
    // clang-format off
    const struct { const char *name; int width, height; bool skipTop, skipLeft, colspanFirst;
                   std::vector<int> bars; } cases[] = {
        //                                          start Read    Colspan Rowspan     BothDown    Table
        {"3x2",               3, 2, false, false, true,  {1,   0, 20,  20, 40, 40, 50, 60, 60, 70, 80, 80, 100}},
        //                                          start Read    Colspan Rowspan BothDown Table
        {"3x2 skips",         3, 2, true,  true,  true,  {1,   0, 20,  40,     50, 60, 70, 80, 80, 100}},
        //                                          start Read       Rowspan Colspan     BothAcross  Table
        {"one wide",          1, 3, false, false, false, {1,   0, 10, 20, 40,  40, 50, 60, 60, 70, 80, 80, 90, 100}},
        //                                          start Read Colspan(none) Rowspan BothDown Table
        {"one high skip top", 2, 1, true,  false, true,  {1,   20,           20, 40, 40, 60,  80}},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        host.picture = test::SolidPicture(c.width, c.height, test::kRed);
        ConversionSettings s;
        s.ImagePath = TextFromPath(folder / "p.bmp");
        s.ColspanSkipTopLine = c.skipTop;
        s.RowspanSkipLeftLine = c.skipLeft;
        s.ColspanFirst = c.colspanFirst;
        Conversion conversion(host);
        conversion.RunConversion(s);
        EXPECT_THAT(host.BarWidths(), ElementsAreArray(c.bars));
    }
}

} // namespace
} // namespace tesselka
