/*
 * Runs whole conversions on in-memory pictures and compares the span marks left in the grid, and
 * the table cells they give, with expected texts. A mark of 0 is no span, -1 a position covered by
 * a neighbour, and 2 or more the length of a run at its head. Converted does the run and keeps the
 * grid readable; CellsText and HeadsText then read both marks of each position. The cases cover
 * the order of the merges, the skip options, nearly equal colours and runs longer than the span
 * limits.
 */
#include "engine/output/output_path.h"
#include "engine/run/conversion.h"

#include "tests/support/recording_host.h"
#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tesselka {
namespace {

using test::RecordingHost;

// One whole run on an in-memory picture, kept for inspection.
struct Converted
{
    // The run happens here, so a finished object can be read at once.
    Converted(Picture picture, const ConversionSettings &settings)
    {
        host.picture = std::move(picture);
        // Nothing here reads the recorded yields, and a picture of 70000 rows could fill a long
        // list of them.
        host.recordYields = false;
        ConversionSettings s = settings;
        // The pixels come from the host, not from this path; it is set so that the page lands in
        // the temporary folder.
        s.ImagePath = TextFromPath(folder / "p.bmp");
        conversion.RunConversion(s);
    }
    test::TempFolder folder;
    RecordingHost host;
    // Must stay below host: members are built in order of declaration, and this one is built from
    // host.
    Conversion conversion{host};
};

// The emitted cells, row by row: "x:CxR" for a cell at column x spanning C columns and R rows,
// "-" for a row without cells: "0:1x2 1:2x1 / 1:2x1".
std::string CellsText(const Conversion &conversion)
{
    std::ostringstream out;
    for (int y = 0; y <= conversion.MaxY(); ++y) {
        if (y > 0)
            out << " / ";
        bool any = false;
        for (int x = 0; x <= conversion.MaxX(); ++x) {
            const int c = conversion.Grid().ColSpan(x, y), r = conversion.Grid().RowSpan(x, y);
            // Either mark can cover a position. In a 3 x 3 picture of one colour, column 0 of row
            // 1 has ColSpan 3 but RowSpan -1, so it belongs to the cell above.
            if (c < 0 || r < 0)
                continue;
            out << (any ? " " : "") << x << ':' << std::max(c, 1) << 'x' << std::max(r, 1);
            any = true;
        }
        if (!any)
            out << '-';
    }
    return out.str();
}

struct MergeCase
{
    const char *name;
    std::vector<std::string> rows;
    // The order decides which shape wins where runs cross: for AAA over ABB, colspan first gives
    // the top row one 3x1 cell, rowspan first gives the left column one 1x2 cell. With noBothspan
    // only the first direction is merged in the 3 x 3 cases.
    bool colspanFirst, noBothspan, skipTop, skipLeft;
    // Marks are compared as well as cells because some never show in a cell: UnequalHeadsRowspan
    // has ColSpan 2 at column 0 of row 1, where RowSpan is -1.
    const char *colSpan;
    const char *rowSpan;
    const char *cells;
};

// Letters are colours: A, B and C stand for three different ones.
// clang-format off
const MergeCase kMerges[] = {
    {"OneColourColspanFirst",  {"AAA", "AAA", "AAA"}, true,  false, false, false,
     "3 -1 -1 / 3 -1 -1 / 3 -1 -1", "3 3 3 / -1 -1 -1 / -1 -1 -1", "0:3x3 / - / -"},
    {"OneColourRowspanFirst",  {"AAA", "AAA", "AAA"}, false, false, false, false,
     "3 -1 -1 / 3 -1 -1 / 3 -1 -1", "3 3 3 / -1 -1 -1 / -1 -1 -1", "0:3x3 / - / -"},
    {"NoBothspanColspanFirst", {"AAA", "AAA", "AAA"}, true,  true,  false, false,
     "3 -1 -1 / 3 -1 -1 / 3 -1 -1", "0 0 0 / 0 0 0 / 0 0 0", "0:3x1 / 0:3x1 / 0:3x1"},
    {"NoBothspanRowspanFirst", {"AAA", "AAA", "AAA"}, false, true,  false, false,
     "0 0 0 / 0 0 0 / 0 0 0", "3 3 3 / -1 -1 -1 / -1 -1 -1", "0:1x3 1:1x3 2:1x3 / - / -"},
    {"SkipTopColspanFirst",    {"AAA", "AAA", "AAA"}, true,  false, true,  false,
     "0 0 0 / 3 -1 -1 / 3 -1 -1", "0 0 0 / 2 2 2 / -1 -1 -1", "0:1x1 1:1x1 2:1x1 / 0:3x2 / -"},
    {"SkipTopRowspanFirst",    {"AAA", "AAA", "AAA"}, false, false, true,  false,
     "0 0 0 / 3 -1 -1 / 3 -1 -1", "0 0 0 / 2 2 2 / -1 -1 -1", "0:1x1 1:1x1 2:1x1 / 0:3x2 / -"},
    {"SkipLeftColspanFirst",   {"AAA", "AAA", "AAA"}, true,  false, false, true,
     "0 2 -1 / 0 2 -1 / 0 2 -1", "0 3 3 / 0 -1 -1 / 0 -1 -1", "0:1x1 1:2x3 / 0:1x1 / 0:1x1"},
    {"BothSkips",              {"AAA", "AAA", "AAA"}, true,  false, true,  true,
     "0 0 0 / 0 2 -1 / 0 2 -1", "0 0 0 / 0 2 2 / 0 -1 -1", "0:1x1 1:1x1 2:1x1 / 0:1x1 1:2x2 / 0:1x1"},
    {"OrdersDifferColspan",    {"AAA", "ABB"},        true,  false, false, false,
     "3 -1 -1 / 0 2 -1", "0 0 0 / 0 0 0", "0:3x1 / 0:1x1 1:2x1"},
    {"OrdersDifferRowspan",    {"AAA", "ABB"},        false, false, false, false,
     "0 2 -1 / 0 2 -1", "2 0 0 / -1 0 0", "0:1x2 1:2x1 / 1:2x1"},
    {"UnequalHeadsRowspan",    {"AAB", "AAB", "CAB"}, false, false, false, false,
     "0 0 0 / 2 -1 0 / 0 0 0", "2 3 3 / -1 -1 -1 / 0 -1 -1", "0:1x2 1:1x3 2:1x3 / - / 0:1x1"},
    {"UnequalHeadsColspan",    {"AAB", "AAB", "CAB"}, true,  false, false, false,
     "2 -1 0 / 2 -1 0 / 0 0 0", "2 2 3 / -1 -1 -1 / 0 0 -1", "0:2x2 2:1x3 / - / 0:1x1 1:1x1"},
    {"OnePixelWide",           {"A", "A", "B"},       true,  false, false, false,
     "0 / 0 / 0", "2 / -1 / 0", "0:1x2 / - / 0:1x1"},
    {"WholeRow",               {"AAAAA"},             true,  false, false, false,
     "5 -1 -1 -1 -1", "0 0 0 0 0", "0:5x1"},
    {"WholeRowSkipLeft",       {"AAAAA"},             true,  false, false, true,
     "0 4 -1 -1 -1", "0 0 0 0 0", "0:1x1 1:4x1"},
    {"OnePixel",               {"A"},                 true,  false, true,  true,
     "0", "0", "0:1x1"},
};
// clang-format on

class SpanMerge : public testing::TestWithParam<MergeCase>
{ };

TEST_P(SpanMerge, MarksRunsAndEmitsTheExpectedCells)
{
    const MergeCase &c = GetParam();
    ConversionSettings s;
    s.ColspanFirst = c.colspanFirst;
    s.NoBothspan = c.noBothspan;
    s.ColspanSkipTopLine = c.skipTop;
    s.RowspanSkipLeftLine = c.skipLeft;
    const Converted done(test::PictureFromRows(c.rows), s);
    EXPECT_EQ(test::ColSpanText(done.conversion), c.colSpan);
    EXPECT_EQ(test::RowSpanText(done.conversion), c.rowSpan);
    // None of the three checks stops the test, so a failure shows marks and cells together.
    EXPECT_EQ(CellsText(done.conversion), c.cells);
}

// The case name becomes part of the test's name, so it must be unique and free of spaces and
// dashes.
INSTANTIATE_TEST_SUITE_P(Pictures, SpanMerge, testing::ValuesIn(kMerges),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(SpanMerge, NeverJoinsColoursThatDifferByOneUnit)
{
    // One unit in each of the three colour components in turn.
    for (const std::uint32_t other : {0x000001u, 0x000100u, 0x010000u}) {
        SCOPED_TRACE(other);
        const Converted done(Picture::FromWords(2, 1, {0x000000u, other}), ConversionSettings{});
        EXPECT_EQ(CellsText(done.conversion), "0:1x1 1:1x1");
        ConversionSettings merged;
        // Exponent 1 makes bands 2 wide, so 0 and 1 share the band with centre 1. The single cell
        // also shows that colours are merged before spans.
        merged.ColorMerge = "1"; // both become 0x010101 first
        const Converted coarse(Picture::FromWords(2, 1, {0x000000u, other}), merged);
        EXPECT_EQ(CellsText(coarse.conversion), "0:2x1");
    }
}

// Every emitted cell as "x,y:CxR", for pictures with few cells.
std::string HeadsText(const Conversion &conversion)
{
    std::ostringstream out;
    for (int y = 0; y <= conversion.MaxY(); ++y) {
        for (int x = 0; x <= conversion.MaxX(); ++x) {
            // Rows without a cell add nothing, unlike in CellsText, which would write "-" for
            // nearly all of 70000 rows.
            const int c = conversion.Grid().ColSpan(x, y), r = conversion.Grid().RowSpan(x, y);
            if (c >= 0 && r >= 0)
                out << (out.tellp() > 0 ? " " : "") << x << ',' << y << ':' << std::max(c, 1) << 'x'
                    << std::max(r, 1);
        }
    }
    return out.str();
}

// Browsers clip COLSPAN at 1000 and ROWSPAN at 65534; longer runs are split at the limit in every
// pass, and the next run starts at the cell after the limit.
TEST(SpanMerge, SplitsRunsAtTheSpanLimits)
{
    // clang-format off
    const struct { const char *name; int width, height; bool colspanFirst, noBothspan; const char *heads; } cases[] = {
        {"MergeColspan",        1500, 1,     true,  false, "0,0:1000x1 1000,0:500x1"},
        {"MergeColspanTwice",   2001, 1,     true,  false, "0,0:1000x1 1000,0:1000x1 2000,0:1x1"},
        {"MergeBothspanAcross", 1500, 2,     false, false, "0,0:1000x2 1000,0:500x2"},
        {"MergeRowspan",        1,    70000, true,  false, "0,0:1x65534 0,65534:1x4466"},
        {"MergeRowspanTwoWide", 2,    70000, false, true,  "0,0:1x65534 1,0:1x65534 0,65534:1x4466 1,65534:1x4466"},
        {"MergeBothspanDown",   2,    70000, true,  false, "0,0:2x65534 0,65534:2x4466"},
        {"UnderTheLimits",      1000, 3,     true,  false, "0,0:1000x3"},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ConversionSettings s;
        s.ColspanFirst = c.colspanFirst;
        s.NoBothspan = c.noBothspan;
        // With one colour, only a limit or the picture's edge can end a run: 70000 rows give 65534
        // and 4466, and 2001 columns give 1000, 1000 and a last cell without a span.
        const Converted done(test::SolidPicture(c.width, c.height, test::kRed), s);
        EXPECT_EQ(HeadsText(done.conversion), c.heads);
    }
}

} // namespace
} // namespace tesselka
