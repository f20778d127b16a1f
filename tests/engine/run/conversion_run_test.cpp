/*
 * Runs whole conversions against a RecordingHost, which supplies the picture from memory, logs the
 * calls it receives and can answer the yields of a running pass. A test sets an ImagePath inside a
 * TempFolder, calls RunConversion, then compares the host's log, the grid the Conversion still
 * holds and the page written under the same name with .html. The host and settings must be set up
 * before the run, and what RunConversion leaves behind stays readable until the next one.
 * CreateRunState is also called by itself, to check grid sizes without loading a picture. Where a
 * Conversion gets a second argument, it is the number of yields between two questions to the host.
 */
#include "engine/conversion_error.h"
#include "engine/output/output_path.h"
#include "engine/run/conversion.h"

#include "tests/support/recording_host.h"
#include "tests/support/test_pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesselka {
namespace {

using test::RecordingHost;
using test::TempFolder;
using testing::ElementsAre;
using testing::ElementsAreArray;

// One row of the pass plan table: the merge options to set and the passes that must then run, in
// order. `exact` comes last with a default, so that only the rows that need it spell it out.
struct PlanCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there: no spaces or hyphens.
    const char *name;
    bool noColspan, noRowspan, noBothspan, colspanFirst;
    // Text, as in the settings, so that a row can also hold what is no positive number: "-1",
    // "abc" and "" must all plan no MergeColors pass, just like "0".
    const char *colorMerge;
    std::vector<std::string> passes;
    bool exact = false;
};

// clang-format off
const PlanCase kPlans[] = {
    {"Defaults",               false, false, false, true,  "0",   {"ReadPixels", "MergeColspan", "MergeRowspan", "MergeBothspanDown", "BuildHtmlTable"}},
    {"RowspanFirst",           false, false, false, false, "0",   {"ReadPixels", "MergeRowspan", "MergeColspan", "MergeBothspanAcross", "BuildHtmlTable"}},
    {"NoBothspan",             false, false, true,  true,  "0",   {"ReadPixels", "MergeColspan", "MergeRowspan", "BuildHtmlTable"}},
    {"NoBothspanRowspanFirst", false, false, true,  false, "0",   {"ReadPixels", "MergeRowspan", "MergeColspan", "BuildHtmlTable"}},
    {"NoColspan",              true,  false, false, true,  "0",   {"ReadPixels", "MergeRowspan", "BuildHtmlTable"}},
    {"NoColspanRowspanFirst",  true,  false, true,  false, "0",   {"ReadPixels", "MergeRowspan", "BuildHtmlTable"}},
    {"NoRowspan",              false, true,  false, true,  "0",   {"ReadPixels", "MergeColspan", "BuildHtmlTable"}},
    {"NoRowspanRowspanFirst",  false, true,  true,  false, "0",   {"ReadPixels", "MergeColspan", "BuildHtmlTable"}},
    {"NoMerging",              true,  true,  false, true,  "0",   {"ReadPixels", "BuildHtmlTable"}},
    {"NoMergingRowspanFirst",  true,  true,  true,  false, "0",   {"ReadPixels", "BuildHtmlTable"}},
    {"ColorMerge",             false, false, false, true,  "0.5", {"ReadPixels", "MergeColors", "MergeColspan", "MergeRowspan", "MergeBothspanDown", "BuildHtmlTable"}},
    {"ColorMergeNegative",     false, false, false, true,  "-1",  {"ReadPixels", "MergeColspan", "MergeRowspan", "MergeBothspanDown", "BuildHtmlTable"}},
    {"ColorMergeText",         false, false, false, true,  "abc", {"ReadPixels", "MergeColspan", "MergeRowspan", "MergeBothspanDown", "BuildHtmlTable"}},
    {"ColorMergeEmpty",        false, false, false, true,  "",    {"ReadPixels", "MergeColspan", "MergeRowspan", "MergeBothspanDown", "BuildHtmlTable"}},
    {"ColorMergeNoMerging",    true,  true,  true,  false, "3",   {"ReadPixels", "MergeColors", "BuildHtmlTable"}},
    {"Exact",                  false, false, false, true,  "0",   {"ReadPixels", "TileExact", "BuildHtmlTable"}, true},
    {"ExactIgnoresMergeFlags", true,  true,  true,  false, "0",   {"ReadPixels", "TileExact", "BuildHtmlTable"}, true},
    {"ExactColorMerge",        false, false, false, true,  "0.5", {"ReadPixels", "MergeColors", "TileExact", "BuildHtmlTable"}, true},
};
// clang-format on

class PassPlan : public testing::TestWithParam<PlanCase>
{ };

// Copies a row into the settings, converts a 3 x 2 picture and compares the passes the host saw
// with the row's list, order included. The page must exist for every row, even where no merge pass
// ran.
TEST_P(PassPlan, RunsThePassesTheSettingsSelect)
{
    const PlanCase &c = GetParam();
    TempFolder folder;
    ConversionSettings s;
    s.ImagePath = TextFromPath(folder / "3x2.bmp");
    s.ColorMerge = c.colorMerge;
    s.NoColspan = c.noColspan;
    s.NoRowspan = c.noRowspan;
    s.NoBothspan = c.noBothspan;
    s.ColspanFirst = c.colspanFirst;
    s.Exact = c.exact;
    RecordingHost host;
    // The picture has equal neighbours both across (RR) and down (BB), but the plan is expected to
    // follow from the settings alone.
    host.picture = test::PictureFromRows({"RRB", "GWB"});
    Conversion conversion(host);
    conversion.RunConversion(s);
    EXPECT_THAT(host.PassesSeen(), ElementsAreArray(c.passes));
    EXPECT_EQ(conversion.PassCount(), std::ssize(c.passes)); // progress count and plan must agree
    EXPECT_TRUE(std::filesystem::exists(folder / "3x2.html"));
}

// Without the name function the cases would be numbered, and a failure would not tell which row of
// the table it came from.
INSTANTIATE_TEST_SUITE_P(Settings, PassPlan, testing::ValuesIn(kPlans),
                         [](const auto &row) { return std::string(row.param.name); });

// Runs a real conversion first, so that there is a page, a cell count and a grid which the run
// with the empty path could spoil.
TEST(RunConversion, DoesNothingAtAllForAnEmptyPath)
{
    RecordingHost host;
    host.picture = test::SolidPicture(2, 2, test::kRed);
    Conversion conversion(host);
    TempFolder folder;
    ConversionSettings first;
    first.ImagePath = TextFromPath(folder / "a.bmp");
    conversion.RunConversion(first);
    const std::string page = test::ReadFileBytes(folder / "a.html");
    const long long cells = conversion.CellCount();
    // Drops the first run's calls; whatever is in the log after this comes from the run with the
    // empty path.
    host.calls.clear();

    conversion.RunConversion(ConversionSettings{});
    EXPECT_TRUE(host.calls.empty()); // no panel, no picture
    EXPECT_EQ(test::ReadFileBytes(folder / "a.html"), page);
    EXPECT_EQ(conversion.CellCount(), cells); // what the last conversion left stays
    EXPECT_EQ(conversion.MaxX(), 1);
    EXPECT_EQ(conversion.Grid().Color(1, 1), static_cast<std::int32_t>(test::kRed));
}

// Pins the complete sequence of host calls for the smallest picture. The panel gets its bar and
// text before it is shown, and is hidden only after the bar has reached 100.
TEST(RunConversion, ShowsThePanelLoadsThePictureAndHidesThePanelInThatOrder)
{
    TempFolder folder;
    RecordingHost host;
    host.picture = test::SolidPicture(1, 1, test::kBlack);
    // Keeps yields out of the log, which is compared as a whole below.
    host.recordYields = false;
    Conversion conversion(host);
    ConversionSettings s;
    s.ImagePath = TextFromPath(folder / "dot.gif");
    // Without span merging only ReadPixels and BuildHtmlTable remain, so each pass is worth half
    // of the progress: 50%, then 100%.
    s.NoColspan = s.NoRowspan = true;
    conversion.RunConversion(s);
    EXPECT_THAT(host.calls,
                ElementsAre("bar 1", "text 処理中", "show 1", "load", "pass ReadPixels",
                            "text 処理中(50%)", "bar 50", "pass BuildHtmlTable",
                            "text 処理中(100%)", "bar 100", "show 0"));
    EXPECT_EQ(host.loadedPaths.at(0), folder / "dot.gif");
    EXPECT_EQ(test::ReadFileBytes(folder / "dot.html"),
              "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>\r\n"
              "<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=#000000></TD></TR>\r\n"
              "</TABLE>\r\n");
}

// MaxX and MaxY are the last valid indexes, one less than the width and height. The 32768 row is
// the widest picture accepted, with 32767 as its last column.
TEST(CreateRunState, SizesTheGrid)
{
    // clang-format off
    const struct { int width, height, maxX, maxY; } cases[] = {
        {1,     1,  0,     0},
        {3,     2,  2,     1},
        {32768, 1,  32767, 0},
        {1,     40, 0,     39},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        RecordingHost host;
        Conversion conversion(host);
        conversion.CreateRunState(c.width, c.height);
        EXPECT_EQ(conversion.MaxX(), c.maxX);
        EXPECT_EQ(conversion.MaxY(), c.maxY);
        for (int y = 0; y < c.height; ++y) {
            // Samples wide rows instead of reading every column: a width of 32768 gives steps of
            // 4681, which visit 0, 4681 and so on up to 32767, the last column. Widths below 14
            // are read completely.
            for (int x = 0; x < c.width; x += std::max(1, c.width / 7)) {
                const PixelGrid &g = conversion.Grid();
                // The OR of the three values is 0 only if each of them is 0, so one check covers
                // colour and both spans.
                EXPECT_EQ(g.Color(x, y) | g.ColSpan(x, y) | g.RowSpan(x, y), 0);
            }
        }
        EXPECT_EQ(conversion.Grid().Width(), c.width);
        EXPECT_EQ(conversion.Grid().Height(), c.height);
    }
}

// One pixel past the widest picture that SizesTheGrid accepts; a single row keeps the height out
// of the question.
TEST(CreateRunState, RefusesPicturesWiderThanMaxXCanHold)
{
    RecordingHost host;
    Conversion conversion(host);
    try {
        conversion.CreateRunState(32769, 1);
        FAIL() << "no error";
    } catch (const ConversionError &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::PictureTooWide);
        EXPECT_STREQ(e.what(), "picture is 32769 pixels wide; at most 32768 are supported");
    }
}

// A picture whose run state would not fit in what the host says is free is refused before
// anything is allocated; one that just fits converts.
TEST(RunConversion, RefusesAPictureThatDoesNotFitInMemory)
{
    TempFolder folder;
    ConversionSettings s;
    s.ImagePath = TextFromPath(folder / "p.bmp");
    const std::uint64_t needed = Conversion::RunStateBytes(300, 200);
    // A lower bound only, 12 bytes for each of the 60,000 pixels or 720,000 in all, so the
    // estimate may grow without breaking the test.
    EXPECT_GE(needed, 300u * 200u * 12u);

    RecordingHost host;
    host.picture = test::SolidPicture(300, 200, test::kRed);
    // One byte short. Together with the run below, which has exactly `needed`, this pins the limit
    // to the byte: equal is enough.
    host.memory = needed - 1;
    Conversion conversion(host);
    try {
        conversion.RunConversion(s);
        ADD_FAILURE() << "no error";
    } catch (const ConversionError &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::OutOfMemory);
        EXPECT_STREQ(e.what(), "not enough memory for a 300 x 200 picture");
    }
    EXPECT_FALSE(host.panelVisible);
    EXPECT_FALSE(std::filesystem::exists(folder / "p.html"));
    EXPECT_EQ(conversion.Grid().Width(), 0); // nothing was allocated

    // The same Conversion is used again on purpose: a refused run must leave it able to start
    // another.
    host.memory = needed;
    conversion.RunConversion(s);
    EXPECT_TRUE(std::filesystem::exists(folder / "p.html"));
}

// The 5 x 4 picture of one colour merges and so leaves spans in the grid. The second picture has
// four different colours and can merge nothing, so any span other than 0 would be left over from
// the first run.
TEST(RunConversion, StartsEverySecondRunFromAnEmptyGrid)
{
    TempFolder folder;
    RecordingHost host;
    Conversion conversion(host);
    ConversionSettings s;
    s.ImagePath = TextFromPath(folder / "big.bmp");
    host.picture = test::SolidPicture(5, 4, test::kRed);
    conversion.RunConversion(s);

    s.ImagePath = TextFromPath(folder / "small.bmp");
    host.picture = test::PictureFromRows({"RG", "BW"});
    conversion.RunConversion(s);
    EXPECT_EQ(test::ColSpanText(conversion), "0 0 / 0 0");
    EXPECT_EQ(test::RowSpanText(conversion), "0 0 / 0 0");
    EXPECT_EQ(test::ReadFileBytes(folder / "small.html"),
              "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>\r\n"
              "<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=#FF0000></TD><TD WIDTH=1 HEIGHT=1 "
              "BGCOLOR=#00FF00></TD></TR>\r\n"
              "<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=#0000FF></TD><TD WIDTH=1 HEIGHT=1 "
              "BGCOLOR=#FFFFFF></TD></TR>\r\n"
              "</TABLE>\r\n");
}

// `kind` serves twice: it selects how the failure is provoked and is the kind the caught error
// must have.
struct FailureCase
{
    const char *name;
    ErrorKind kind;
};

// Every failure of a conversion leaves the panel hidden and any older page as it was.
TEST(RunConversion, HidesThePanelAndKeepsTheOldPageOnEveryFailure)
{
    // clang-format off
    const FailureCase cases[] = {
        {"missing",     ErrorKind::PictureMissing},
        {"undecodable", ErrorKind::PictureUndecodable},
        {"too wide",    ErrorKind::PictureTooWide},
        {"no output",   ErrorKind::OutputNotWritable},
        {"cancelled",   ErrorKind::Cancelled},
    };
    // clang-format on
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        RecordingHost host;
        host.picture = test::SolidPicture(40, 3, test::kBlue);
        ConversionSettings s;
        s.ImagePath = TextFromPath(folder / "p.bmp");
        std::filesystem::path page = folder / "p.html";
        std::filesystem::path output = page;
        // Spoils one thing per case and leaves the rest able to succeed, so the error can only
        // come from the step under test.
        switch (c.kind) {
        case ErrorKind::PictureMissing:
            host.picture.reset();
            break;
        case ErrorKind::PictureUndecodable:
            host.failure = ConversionError(c.kind, "cannot read picture: not a picture");
            break;
        case ErrorKind::PictureTooWide:
            host.picture = test::SolidPicture(32769, 1, 0);
            break;
        case ErrorKind::OutputNotWritable:
            // The folder "missing" is never created, so no file can be opened there. The older
            // page is still the one at `page`.
            output = folder / "missing" / "p.html";
            break;
        case ErrorKind::Cancelled:
            // Answering false to a yield is how the host cancels a conversion.
            host.onProcessEvents = [] { return false; };
            break;
        default:
            break;
        }
        test::WriteFileBytes(page, "older page");
        // A yield interval of 7 makes sure the cancelling host is asked in time: the 40 x 3
        // picture has 120 pixels, so the first question comes early in ReadPixels.
        Conversion conversion(host, 7);
        try {
            conversion.RunConversion(s, output);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError &e) {
            EXPECT_EQ(e.Kind(), c.kind) << e.what();
        }
        EXPECT_FALSE(host.panelVisible);
        EXPECT_EQ(host.calls.back(), "show 0");
        EXPECT_EQ(test::ReadFileBytes(page), "older page");
        // The older page must be the only entry in the folder. The picture does not count, since
        // the host supplies it from memory and p.bmp never exists on disk.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                std::filesystem::directory_iterator{}),
                  1)
            << "a temporary file was left";
    }
}

// The picture is named p.html, so the page's default path falls on it as well. The refusal must
// come before any byte is written, as the picture's content is compared at the end.
TEST(RunConversion, RefusesToWriteThePageOverThePictureItself)
{
    TempFolder folder;
    const auto picture = folder / "p.html";
    test::WriteFileBytes(picture, "picture bytes");
    RecordingHost host;
    host.picture = test::SolidPicture(2, 2, test::kRed);
    Conversion conversion(host);
    ConversionSettings s;
    s.ImagePath = TextFromPath(picture);
    // Two spellings of one file: the second goes through ".", so comparing the paths as plain text
    // would not catch it.
    for (const auto &output : {picture, folder / "." / "p.html"}) {
        SCOPED_TRACE(output.string());
        try {
            conversion.RunConversion(s, output);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError &e) {
            EXPECT_EQ(e.Kind(), ErrorKind::OutputIsPicture);
        }
    }
    try {
        conversion.RunConversion(s); // OutputPathFor("…/p.html") is the picture too
        ADD_FAILURE() << "no error";
    } catch (const ConversionError &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::OutputIsPicture);
    }
    EXPECT_EQ(test::ReadFileBytes(picture), "picture bytes");
    EXPECT_FALSE(host.panelVisible);
}

// Handling events in a yield can bring in another start, as from a window's button. The inner call
// must return without loading or writing anything, and the outer run must finish as if nothing had
// happened.
TEST(RunConversion, IgnoresASecondRunStartedDuringAYield)
{
    TempFolder folder;
    RecordingHost host;
    host.picture = test::SolidPicture(30, 30, test::kRed);
    Conversion conversion(host, 100);
    ConversionSettings first;
    first.ImagePath = TextFromPath(folder / "first.bmp");
    ConversionSettings second = first;
    second.ImagePath = TextFromPath(folder / "second.bmp");
    int nested = 0;
    host.onProcessEvents = [&] {
        // Only the first yield starts the second run. With 900 pixels and an interval of 100 the
        // host is asked again later, and those yields just let the first run go on.
        if (nested++ == 0)
            conversion.RunConversion(second);
        return true;
    };
    conversion.RunConversion(first);
    EXPECT_TRUE(std::filesystem::exists(folder / "first.html"));
    EXPECT_FALSE(std::filesystem::exists(folder / "second.html"));
    EXPECT_EQ(host.loadedPaths.size(), 1u);
}

// The callback changes the caller's settings while pixels are still being read, so the run passes
// only if it works from its own copy.
TEST(RunConversion, KeepsTheOptionsItStartedWith)
{
    TempFolder folder;
    RecordingHost host;
    host.picture = test::SolidPicture(20, 20, test::kRed);
    Conversion conversion(host, 50);
    ConversionSettings s;
    s.ImagePath = TextFromPath(folder / "p.bmp");
    host.onProcessEvents = [&] {
        s.CellWidth = "9"; // the window's boxes change during the conversion
        s.ImagePath = "elsewhere.bmp";
        return true;
    };
    conversion.RunConversion(s);
    EXPECT_EQ(conversion.Settings().CellWidth, "1");
    // The solid picture becomes one cell of 20 x 20 pixels. Had the new CellWidth of 9 been picked
    // up, the width would be 9 * 20 = 180.
    EXPECT_NE(test::ReadFileBytes(folder / "p.html").find("WIDTH=20 HEIGHT=20"), std::string::npos);
}

// The positions BuildHtmlTable visits: all but those jumped over after COLSPAN cells.
long long VisitedPositions(const Conversion &conversion)
{
    long long visited = 0;
    for (int y = 0; y <= conversion.MaxY(); ++y) {
        // The loop header counts the position while the body moves x, so a jump counts as one
        // visit.
        for (int x = 0; x <= conversion.MaxX(); ++visited) {
            const int c = conversion.Grid().ColSpan(x, y);
            // Only a cell with a COLSPAN and no ROWSPAN is jumped over. In a row of 7 with such a
            // cell of 3 at x = 2, the visits are 0, 1, 2, 5 and 6. A cell with both spans advances
            // by one.
            x += c > 0 && conversion.Grid().RowSpan(x, y) == 0 ? c : 1;
        }
    }
    return visited;
}

// Every pass yields once per pixel, the span merges once per compared pair.
TEST(RunConversion, YieldsOncePerPixelAndPair)
{
    TempFolder folder;
    ConversionSettings s;
    s.ImagePath = TextFromPath(folder / "p.bmp");
    // Any positive value will do here; it brings the MergeColors pass into the plan so that its
    // yields can be counted.
    s.ColorMerge = "2";
    const int w = 7, h = 4;
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "with both skip options" : "no skip option");
        s.ColspanSkipTopLine = s.RowspanSkipLeftLine = skip;
        // The first column and row the merges compare: a skip option leaves out the left column or
        // the top line, which shrinks the expected counts below.
        const int x0 = skip ? 1 : 0, y0 = skip ? 1 : 0;
        for (const bool colspanFirst : {true, false}) {
            s.ColspanFirst = colspanFirst;
            // Seeded anew for each run, so all four combinations convert the same picture.
            std::mt19937 random(5);
            RecordingHost host;
            host.picture = test::RandomPicture(random, w, h, 2);
            // With an interval of 1 every yield reaches the host, so its counts are the passes'
            // own.
            Conversion conversion(host, 1);
            conversion.RunConversion(s);
            const auto yields = host.YieldsPerPass();
            EXPECT_EQ(yields.at("ReadPixels"), w * h);
            EXPECT_EQ(yields.at("MergeColors"), w * h);
            // A row of 7 has 6 neighbouring pairs, so 4 rows give 24. With the skip options 3 rows
            // of 5 pairs remain, 15.
            EXPECT_EQ(yields.at("MergeColspan"), (h - y0) * (w - 1 - x0));
            // The same count turned by 90 degrees: 7 columns of 3 pairs give 21, and with the skip
            // options 6 columns of 2 give 12.
            EXPECT_EQ(yields.at("MergeRowspan"), (w - x0) * (h - 1 - y0));
            const char *joint = colspanFirst ? "MergeBothspanDown" : "MergeBothspanAcross";
            // The joint merge compares pairs along the direction of the second span merge:
            // downwards like MergeRowspan when COLSPAN went first, across like MergeColspan
            // otherwise.
            EXPECT_EQ(yields.at(joint),
                      colspanFirst ? (w - x0) * (h - 1 - y0) : (h - y0) * (w - 1 - x0));
            EXPECT_EQ(yields.at("BuildHtmlTable"), VisitedPositions(conversion));
            EXPECT_LT(VisitedPositions(conversion), w * h); // two colours: some COLSPAN cells are jumped
        }
    }
}

TEST(RunConversion, AsksTheHostOnlyOncePerYieldInterval)
{
    TempFolder folder;
    RecordingHost host;
    host.picture = test::SolidPicture(100, 100, test::kRed);
    ConversionSettings s;
    s.ImagePath = TextFromPath(folder / "p.bmp");
    // Without merging there is no COLSPAN to jump over, so the table pass visits all 10000
    // positions.
    s.NoColspan = s.NoRowspan = true;
    Conversion conversion(host, 1000);
    conversion.RunConversion(s);
    // 10000 pixels read, then 10000 positions visited, all plain cells
    const auto yields = host.YieldsPerPass();
    // 20000 yields at one question per 1000 make 20. Only the sum is checked, not how it divides
    // between the two passes.
    EXPECT_EQ(yields.at("ReadPixels") + yields.at("BuildHtmlTable"), 20);
}

} // namespace
} // namespace tesselka
