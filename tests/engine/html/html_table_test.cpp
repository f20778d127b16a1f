/*
 * Pins the exact text of the HTML table that a conversion writes. The page tests run a whole
 * conversion on a 3 x 2 picture, once per set of options, and compare the file's bytes with the
 * lines listed in the case. The grid tests leave out the merging: they set spans and colours by
 * hand and run the table pass alone, then look at its lines, its cell count or its yields. There
 * the order is fixed: Make creates the grid, Mark fills it, BuildTable turns it into lines, and
 * only then is there something to compare.
 */
#include "engine/html/html_table.h"
#include "engine/output/output_path.h"
#include "engine/run/conversion.h"

#include "tests/support/pass_state.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tesselka {
namespace {

using test::RecordingHost;
using testing::ElementsAreArray;

struct PageCase
{
    const char *name;
    // Applied on top of the base settings given to WritePage; an empty lambda leaves them as they
    // are.
    std::function<void(ConversionSettings &)> options;
    std::vector<std::string> lines; // the file's lines, each to end in CR LF
};

std::string Quoted(const std::string &s)
{
    return "\"" + s + "\"";
}

const std::string kQ = "\"";

// The 3 x 2 picture of red red blue / green white blue, merged with the default order into a
// COLSPAN cell, a ROWSPAN cell and two plain cells.
// clang-format off
const PageCase kPages[] = {
    {"Defaults", [](ConversionSettings &) {}, {
        "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>",
        "<TR><TD WIDTH=2 HEIGHT=1 BGCOLOR=#FF0000 COLSPAN=2></TD><TD WIDTH=1 HEIGHT=2 BGCOLOR=#0000FF ROWSPAN=2></TD></TR>",
        "<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=#00FF00></TD><TD WIDTH=1 HEIGHT=1 BGCOLOR=#FFFFFF></TD></TR>",
        "</TABLE>"}},
    {"NoCellSize", [](ConversionSettings &s) { s.NoCellSize = true; }, {
        "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0 WIDTH=3 HEIGHT=2>",
        "<TR><TD BGCOLOR=#FF0000 COLSPAN=2></TD><TD BGCOLOR=#0000FF ROWSPAN=2></TD></TR>",
        "<TR><TD BGCOLOR=#00FF00></TD><TD BGCOLOR=#FFFFFF></TD></TR>",
        "</TABLE>"}},
    {"NoCellSizeScaled", [](ConversionSettings &s) { s.NoCellSize = true; s.CellWidth = "2"; s.CellHeight = "5"; }, {
        "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0 WIDTH=6 HEIGHT=10>",
        "<TR><TD BGCOLOR=#FF0000 COLSPAN=2></TD><TD BGCOLOR=#0000FF ROWSPAN=2></TD></TR>",
        "<TR><TD BGCOLOR=#00FF00></TD><TD BGCOLOR=#FFFFFF></TD></TR>",
        "</TABLE>"}},
    {"NetscapeFiller", [](ConversionSettings &s) { s.NetscapeFiller = true; }, {
        "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>",
        "<TR><TD WIDTH=2 HEIGHT=1 BGCOLOR=#FF0000 COLSPAN=2><TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0><TR><TD></TD></TR></TABLE></TD>"
            "<TD WIDTH=1 HEIGHT=2 BGCOLOR=#0000FF ROWSPAN=2><TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0><TR><TD></TD></TR></TABLE></TD></TR>",
        "<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=#00FF00><TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0><TR><TD></TD></TR></TABLE></TD>"
            "<TD WIDTH=1 HEIGHT=1 BGCOLOR=#FFFFFF><TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0><TR><TD></TD></TR></TABLE></TD></TR>",
        "</TABLE>"}},
    {"SmallLetters", [](ConversionSettings &s) { s.CapitalLetters = false; }, {
        "<table border=0 cellspacing=0 cellpadding=0>",
        "<tr><td width=2 height=1 bgcolor=#ff0000 colspan=2></td><td width=1 height=2 bgcolor=#0000ff rowspan=2></td></tr>",
        "<tr><td width=1 height=1 bgcolor=#00ff00></td><td width=1 height=1 bgcolor=#ffffff></td></tr>",
        "</table>"}},
    {"Quotes", [](ConversionSettings &s) { s.AddQuotes = true; }, {
        "<TABLE BORDER=" + Quoted("0") + " CELLSPACING=" + Quoted("0") + " CELLPADDING=" + Quoted("0") + ">",
        "<TR><TD WIDTH=" + Quoted("2") + " HEIGHT=" + Quoted("1") + " BGCOLOR=" + Quoted("#FF0000") + " COLSPAN=" + Quoted("2") + "></TD>"
            "<TD WIDTH=" + Quoted("1") + " HEIGHT=" + Quoted("2") + " BGCOLOR=" + Quoted("#0000FF") + " ROWSPAN=" + Quoted("2") + "></TD></TR>",
        "<TR><TD WIDTH=" + Quoted("1") + " HEIGHT=" + Quoted("1") + " BGCOLOR=" + Quoted("#00FF00") + "></TD>"
            "<TD WIDTH=" + Quoted("1") + " HEIGHT=" + Quoted("1") + " BGCOLOR=" + Quoted("#FFFFFF") + "></TD></TR>",
        "</TABLE>"}},
    {"QuotesFillerNoSizeLittle", [](ConversionSettings &s) { s.AddQuotes = s.NetscapeFiller = s.NoCellSize = true; s.CapitalLetters = false; }, {
        "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"3\" height=\"2\">",
        "<tr><td bgcolor=\"#ff0000\" colspan=\"2\"><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td></td></tr></table></td>"
            "<td bgcolor=\"#0000ff\" rowspan=\"2\"><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td></td></tr></table></td></tr>",
        "<tr><td bgcolor=\"#00ff00\"><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td></td></tr></table></td>"
            "<td bgcolor=\"#ffffff\"><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td></td></tr></table></td></tr>",
        "</table>"}},
    {"TableAttributesAsNumbers", [](ConversionSettings &s) { s.Border = "-2"; s.CellSpacing = " 1 2"; s.CellPadding = "&H1F"; }, {
        "<TABLE BORDER=2 CELLSPACING=12 CELLPADDING=31>",
        "<TR><TD WIDTH=2 HEIGHT=1 BGCOLOR=#FF0000 COLSPAN=2></TD><TD WIDTH=1 HEIGHT=2 BGCOLOR=#0000FF ROWSPAN=2></TD></TR>",
        "<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=#00FF00></TD><TD WIDTH=1 HEIGHT=1 BGCOLOR=#FFFFFF></TD></TR>",
        "</TABLE>"}},
    {"EmptyAndTextSizes", [](ConversionSettings &s) { s.CellWidth = ""; s.CellHeight = "abc"; }, {
        "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>",
        "<TR><TD WIDTH=0 HEIGHT=0 BGCOLOR=#FF0000 COLSPAN=2></TD><TD WIDTH=0 HEIGHT=0 BGCOLOR=#0000FF ROWSPAN=2></TD></TR>",
        "<TR><TD WIDTH=0 HEIGHT=0 BGCOLOR=#00FF00></TD><TD WIDTH=0 HEIGHT=0 BGCOLOR=#FFFFFF></TD></TR>",
        "</TABLE>"}},
    {"FractionalSizes", [](ConversionSettings &s) { s.CellWidth = "0.5"; s.CellHeight = "-1.25"; }, {
        "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>",
        "<TR><TD WIDTH=1 HEIGHT=1.25 BGCOLOR=#FF0000 COLSPAN=2></TD><TD WIDTH=.5 HEIGHT=2.5 BGCOLOR=#0000FF ROWSPAN=2></TD></TR>",
        "<TR><TD WIDTH=.5 HEIGHT=1.25 BGCOLOR=#00FF00></TD><TD WIDTH=.5 HEIGHT=1.25 BGCOLOR=#FFFFFF></TD></TR>",
        "</TABLE>"}},
    {"SpannedSizeReadBackFromItsText", [](ConversionSettings &s) { s.CellWidth = "0.3333333333333333"; s.CellHeight = "0.3333333333333333"; }, {
        "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>",
        "<TR><TD WIDTH=.666666666666666 HEIGHT=.333333333333333 BGCOLOR=#FF0000 COLSPAN=2></TD><TD WIDTH=.333333333333333 HEIGHT=.666666666666666 BGCOLOR=#0000FF ROWSPAN=2></TD></TR>",
        "<TR><TD WIDTH=.333333333333333 HEIGHT=.333333333333333 BGCOLOR=#00FF00></TD><TD WIDTH=.333333333333333 HEIGHT=.333333333333333 BGCOLOR=#FFFFFF></TD></TR>",
        "</TABLE>"}},
};
// clang-format on

// What a run writes for `picture` with the case's options on top of `base`, and what it expected.
struct WrittenPage
{
    std::string bytes;
    std::string expected; // the case's lines, each with its CR LF
    long long bytesWritten;
    long long cells;
};

WrittenPage WritePage(const Picture &picture, const PageCase &c, ConversionSettings base = {})
{
    test::TempFolder folder;
    RecordingHost host;
    host.picture = picture;
    // The case's changes come after what the caller set in base, and the image path comes last, so
    // a case cannot replace it.
    c.options(base);
    // No worked.bmp is written here; the picture comes from the host. With no output path given,
    // the page lands beside this name with its ending replaced: worked.bmp gives worked.html.
    base.ImagePath = TextFromPath(folder / "worked.bmp");
    Conversion conversion(host);
    conversion.RunConversion(base);
    std::string expected;
    for (const std::string &line : c.lines)
        expected += line + "\r\n";
    return {test::ReadFileBytes(folder / "worked.html"), expected, conversion.BytesWritten(),
            conversion.CellCount()};
}

class HtmlPage : public testing::TestWithParam<PageCase>
{ };

TEST_P(HtmlPage, IsWrittenByteForByte)
{
    const WrittenPage page = WritePage(test::PictureFromRows({"RRB", "GWB"}), GetParam());
    // TableAttributesAsNumbers shows how settings become numbers: "-2" loses its sign, " 1 2"
    // loses its blanks and gives 12, and "&H1F" is hex for 31. SpannedSizeReadBackFromItsText
    // shows the order of rounding: the size is first cut to .333333333333333 and then doubled to
    // .666666666666666, where doubling the full value would give .666666666666667.
    EXPECT_EQ(page.bytes, page.expected);
    EXPECT_EQ(page.bytesWritten, std::ssize(page.expected));
    // Six positions less the two that the red and the blue cell cover. No option in the table
    // changes the merging, so the count holds for each case.
    EXPECT_EQ(page.cells, 4);
}

// The case names become part of the test names and must be unique within one table.
// kTransparentPages can use Defaults again because it belongs to another fixture.
INSTANTIATE_TEST_SUITE_P(WorkedExample, HtmlPage, testing::ValuesIn(kPages),
                         [](const auto &row) { return std::string(row.param.name); });

// The worked example with its red pixels transparent, and its white one made transparent by its
// colour: cells without BGCOLOR, every other attribute as for any cell.
// clang-format off
const PageCase kTransparentPages[] = {
    {"Defaults", [](ConversionSettings &) {}, {
        "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>",
        "<TR><TD WIDTH=2 HEIGHT=1 COLSPAN=2></TD><TD WIDTH=1 HEIGHT=2 BGCOLOR=#0000FF ROWSPAN=2></TD></TR>",
        "<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=#00FF00></TD><TD WIDTH=1 HEIGHT=1></TD></TR>",
        "</TABLE>"}},
    {"NoCellSize", [](ConversionSettings &s) { s.NoCellSize = true; }, {
        "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0 WIDTH=3 HEIGHT=2>",
        "<TR><TD COLSPAN=2></TD><TD BGCOLOR=#0000FF ROWSPAN=2></TD></TR>",
        "<TR><TD BGCOLOR=#00FF00></TD><TD></TD></TR>",
        "</TABLE>"}},
    {"QuotesScaled", [](ConversionSettings &s) { s.AddQuotes = true; s.CellWidth = "3"; s.CellHeight = ".5"; }, {
        "<TABLE BORDER=" + Quoted("0") + " CELLSPACING=" + Quoted("0") + " CELLPADDING=" + Quoted("0") + ">",
        "<TR><TD WIDTH=" + Quoted("6") + " HEIGHT=" + Quoted(".5") + " COLSPAN=" + Quoted("2") + "></TD>"
            "<TD WIDTH=" + Quoted("3") + " HEIGHT=" + Quoted("1") + " BGCOLOR=" + Quoted("#0000FF") + " ROWSPAN=" + Quoted("2") + "></TD></TR>",
        "<TR><TD WIDTH=" + Quoted("3") + " HEIGHT=" + Quoted(".5") + " BGCOLOR=" + Quoted("#00FF00") + "></TD>"
            "<TD WIDTH=" + Quoted("3") + " HEIGHT=" + Quoted(".5") + "></TD></TR>",
        "</TABLE>"}},
    {"FillerLittle", [](ConversionSettings &s) { s.NetscapeFiller = true; s.CapitalLetters = false; }, {
        "<table border=0 cellspacing=0 cellpadding=0>",
        "<tr><td width=2 height=1 colspan=2><table border=0 cellspacing=0 cellpadding=0><tr><td></td></tr></table></td>"
            "<td width=1 height=2 bgcolor=#0000ff rowspan=2><table border=0 cellspacing=0 cellpadding=0><tr><td></td></tr></table></td></tr>",
        "<tr><td width=1 height=1 bgcolor=#00ff00><table border=0 cellspacing=0 cellpadding=0><tr><td></td></tr></table></td>"
            "<td width=1 height=1><table border=0 cellspacing=0 cellpadding=0><tr><td></td></tr></table></td></tr>",
        "</table>"}},
    {"Exact", [](ConversionSettings &s) { s.Exact = true; }, {
        "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>",
        "<TR><TD WIDTH=2 HEIGHT=1 COLSPAN=2></TD><TD WIDTH=1 HEIGHT=2 BGCOLOR=#0000FF ROWSPAN=2></TD></TR>",
        "<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=#00FF00></TD><TD WIDTH=1 HEIGHT=1></TD></TR>",
        "</TABLE>"}},
};
// clang-format on

class TransparentHtmlPage : public testing::TestWithParam<PageCase>
{ };

TEST_P(TransparentHtmlPage, IsWrittenByteForByte)
{
    ConversionSettings transparent;
    transparent.Transparent = true;
    // Given without '#' and in small letters, it still meets the white pixel, whose cell then has
    // no BGCOLOR.
    transparent.TransparentColor = "ffffff";
    // The white pixel lies under a transparent one and counts as transparent too, yet they stay
    // apart, because the upper one belongs to the COLSPAN=2 cell of row 0.
    const WrittenPage page
        = WritePage(test::PictureFromRows({"..B", "GWB"}), GetParam(), transparent);
    EXPECT_EQ(page.bytes, page.expected);
}

INSTANTIATE_TEST_SUITE_P(WorkedExample, TransparentHtmlPage, testing::ValuesIn(kTransparentPages),
                         [](const auto &row) { return std::string(row.param.name); });

// Without --transparent a held picture's transparent pixels are the background, and merge with
// pixels of that colour; the colour merge moves every colour but leaves transparent pixels be.
TEST(TransparentPixels, AreTheBackgroundWithoutTransparentAndStayApartInTheColorMerge)
{
    test::TempFolder folder;
    RecordingHost host;
    // Equal pixels touch only at their corners here, so nothing can merge unless the two kinds
    // count as the same colour.
    host.picture = test::PictureFromRows({".K", "K."});
    ConversionSettings s;
    s.ImagePath = TextFromPath(folder / "p.bmp");
    s.Background = "#000000";
    Conversion conversion(host);
    conversion.RunConversion(s);
    // The transparent pixels took the background #000000, the same as K, so all four positions
    // became one cell. Row 1 has no cell of its own but still gets its line.
    EXPECT_EQ(test::ReadFileBytes(folder / "p.html"),
              "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>\r\n"
              "<TR><TD WIDTH=2 HEIGHT=2 BGCOLOR=#000000 COLSPAN=2 ROWSPAN=2></TD></TR>\r\n"
              "<TR></TR>\r\n</TABLE>\r\n");

    s.Transparent = true;
    s.ColorMerge = "1";
    // The same conversion writes the same file again, so the second run has to start afresh and
    // replace the first page. The colour merge moved black to #010101, while the transparent
    // pixels got no BGCOLOR; the two kinds no longer match, and four cells remain.
    conversion.RunConversion(s);
    EXPECT_EQ(test::ReadFileBytes(folder / "p.html"),
              "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>\r\n"
              "<TR><TD WIDTH=1 HEIGHT=1></TD><TD WIDTH=1 HEIGHT=1 BGCOLOR=#010101></TD></TR>\r\n"
              "<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=#010101></TD><TD WIDTH=1 HEIGHT=1></TD></TR>\r\n"
              "</TABLE>\r\n");
}

// A grid set by hand, for the kinds of position the merges never make together.
class HandMadeGrid : public testing::Test
{
protected:
    void Make(int width, int height, ConversionSettings s = {})
    {
        // The settings go in before the run state is created, and both have to be there before
        // Mark writes into the grid. A later Make starts over, which WritesColoursRedFirst does
        // for each colour. A position left unmarked comes out as a plain black cell of one column
        // and one row.
        run.UseSettings(s);
        run.CreateRunState(width, height);
    }
    // c and r are the two spans of a position: above 1 for a cell that spans, 0 for a plain one,
    // negative where another cell covers it. color holds red in its lowest byte, so 0x0000FF is
    // red and 0xFF0000 is blue.
    void Mark(int x, int y, int c, int r, std::int32_t color = 0)
    {
        run.grid.ColSpan(x, y) = c;
        run.grid.RowSpan(x, y) = r;
        run.grid.Color(x, y) = color;
    }
    // The table pass on its own, into the lines.
    void BuildTable()
    {
        // The host counts yields under this name, and the tests ask YieldsPerPass for the same
        // text.
        run.Begin("BuildHtmlTable");
        cells = BuildHtmlTable(run.grid, run.options.table, run.lines, run.context);
    }
    std::string Row(int y) const { return run.lines[y + 1]; }

    // Declared before run, which is built from it: members are made in this order and destroyed in
    // reverse.
    RecordingHost host;
    test::PassState run{host, 1};
    long long cells = 0; // what the last BuildTable counted
};

// A single negative span is enough to cover a position, even when the other is above zero. The
// first three columns try the three mixtures and give no cell, so the row holds column 3 alone.
TEST_F(HandMadeGrid, APositionWithANegativeMarkInEitherPlaneIsCovered)
{
    Make(4, 1);
    Mark(0, 0, 2, -1); // c > 0, r < 0
    Mark(1, 0, -1, 2); // c < 0, r > 0
    Mark(2, 0, -1, -1);
    // Written lowest byte first, as 56, 34, 12.
    Mark(3, 0, 0, 0, 0x123456);
    BuildTable();
    EXPECT_EQ(Row(0), "<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=#563412></TD></TR>");
}

TEST_F(HandMadeGrid, JumpsOverTheRowOfACOLSPANCellButNotOfAJointCell)
{
    Make(4, 2);
    // Row 0: a COLSPAN cell of 2, whose neighbour is skipped even though it is not marked.
    Mark(0, 0, 2, 0, 0x0000FF);
    Mark(1, 0, 0, 0, 0x00FF00);
    // Two equal neighbours stay two cells, since this pass writes what is marked and does no
    // merging.
    Mark(2, 0, 0, 0, 0xFF0000);
    Mark(3, 0, 0, 0, 0xFF0000);
    // Row 1: a joint cell; the scan goes on at x + 1 and would emit what stands there.
    Mark(0, 1, 2, 2, 0x0000FF);
    Mark(1, 1, 0, 0, 0x00FF00);
    Mark(2, 1, -1, 0);
    // A ROWSPAN of 3 in the last row is written as marked; the pass does not cut it at the end of
    // the grid.
    Mark(3, 1, 0, 3, 0xFFFFFF);
    BuildTable();
    EXPECT_EQ(Row(0),
              "<TR><TD WIDTH=2 HEIGHT=1 BGCOLOR=#FF0000 COLSPAN=2></TD>"
              "<TD WIDTH=1 HEIGHT=1 BGCOLOR=#0000FF></TD><TD WIDTH=1 HEIGHT=1 "
              "BGCOLOR=#0000FF></TD></TR>");
    EXPECT_EQ(Row(1),
              "<TR><TD WIDTH=2 HEIGHT=2 BGCOLOR=#FF0000 COLSPAN=2 ROWSPAN=2></TD>"
              "<TD WIDTH=1 HEIGHT=1 BGCOLOR=#00FF00></TD>"
              "<TD WIDTH=1 HEIGHT=3 BGCOLOR=#FFFFFF ROWSPAN=3></TD></TR>");
    // One yield for each position the scan stops at: columns 0, 2 and 3 in row 0, where the
    // COLSPAN cell jumps over column 1, and all four columns in row 1.
    EXPECT_EQ(host.YieldsPerPass().at("BuildHtmlTable"), 3 + 4);
    EXPECT_EQ(cells, 6);
}

TEST_F(HandMadeGrid, ACOLSPANCellReachingBeyondTheLastColumnEndsItsRow)
{
    Make(3, 1);
    // The jump goes from column 1 to column 6, past the last column 2, so the scan ends after two
    // stops, which is the yield count below. The text keeps the full span of 5.
    Mark(1, 0, 5, 0, 0xFFFFFF);
    BuildTable();
    EXPECT_EQ(Row(0),
              "<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=#000000></TD>"
              "<TD WIDTH=5 HEIGHT=1 BGCOLOR=#FFFFFF COLSPAN=5></TD></TR>");
    EXPECT_EQ(host.YieldsPerPass().at("BuildHtmlTable"), 2);
}

TEST_F(HandMadeGrid, ARowWhollyCoveredFromAboveKeepsItsLine)
{
    Make(2, 2);
    // The marks of a 2 x 2 joint cell: both spans positive at its upper left corner, and at least
    // one negative at each of the other three positions.
    Mark(0, 0, 2, 2);
    Mark(1, 0, -1, 2);
    Mark(0, 1, 2, -1);
    Mark(1, 1, -1, -1);
    BuildTable();
    // Without the empty line for row 1 the table would have a single row, and the ROWSPAN=2 cell
    // would reach below it.
    EXPECT_THAT(
        test::TableLines(run.lines),
        ElementsAreArray({"<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>",
                          "<TR><TD WIDTH=2 HEIGHT=2 BGCOLOR=#000000 COLSPAN=2 ROWSPAN=2></TD></TR>",
                          "<TR></TR>", "</TABLE>"}));
    EXPECT_EQ(run.lines[3], "</TABLE>");
    // Entries beyond the end tag have to be empty, or text would follow the table.
    for (int i = 4; i < run.lines.Count(); ++i)
        EXPECT_EQ(run.lines[i], "") << i;
}

TEST_F(HandMadeGrid, WritesColoursRedFirst)
{
    // clang-format off
    const struct { std::int32_t color; const char *hex; } cases[] = {
        {255, "#FF0000"}, {16711680, "#0000FF"}, {1193046, "#563412"}, {0, "#000000"},
        {65280, "#00FF00"}, {0x00ABCDEF, "#EFCDAB"},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        Make(1, 1);
        // 1193046 is 0x123456: its lowest byte, 56, is red and comes first, then 34, then 12. 255
        // has only the lowest byte set and is pure red.
        Mark(0, 0, 0, 0, c.color);
        BuildTable();
        EXPECT_EQ(Row(0), std::string("<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=") + c.hex + "></TD></TR>");
    }
}

TEST_F(HandMadeGrid, SpannedSizesScaleTheCellSize)
{
    ConversionSettings s;
    s.CellWidth = "0.5";
    s.CellHeight = "3";
    Make(4, 1, s);
    // Three columns of 0.5 make 1.5, and the scan goes straight on to column 3. There 7 rows of 3
    // make 21, though the grid has one row. A span of 0 counts as one, which gives the HEIGHT=3
    // and the WIDTH=.5.
    Mark(0, 0, 3, 0);
    Mark(1, 0, -1, 0);
    Mark(2, 0, -1, 0);
    Mark(3, 0, 0, 7);
    BuildTable();
    EXPECT_EQ(Row(0),
              "<TR><TD WIDTH=1.5 HEIGHT=3 BGCOLOR=#000000 COLSPAN=3></TD>"
              "<TD WIDTH=.5 HEIGHT=21 BGCOLOR=#000000 ROWSPAN=7></TD></TR>");
}

TEST_F(HandMadeGrid, SpannedSizeIsReadBackFromTheFifteenDigitText)
{
    ConversionSettings s;
    // Sixteen threes. The size is cut to fifteen digits before it is multiplied, so three columns
    // give .999999999999999; the full value times three would be written as 1.
    s.CellWidth = "0.3333333333333333";
    Make(3, 1, s);
    Mark(0, 0, 3, 0);
    Mark(1, 0, -1, 0);
    Mark(2, 0, -1, 0);
    BuildTable();
    EXPECT_EQ(Row(0),
              "<TR><TD WIDTH=.999999999999999 HEIGHT=1 BGCOLOR=#000000 COLSPAN=3></TD></TR>");
}

// MaxX holds 32767 at most; the table's width counts 32768 columns all the same.
TEST_F(HandMadeGrid, TableSizeOfTheWidestPicture)
{
    ConversionSettings s;
    s.NoCellSize = true;
    s.CellWidth = "2";
    Make(32768, 1, s);
    BuildTable();
    // 32768 columns of 2 make 65536, where counting 32767 of them would give 65534. The opening
    // tag is enough to check, as it alone carries the table's size.
    EXPECT_EQ(run.lines[0], "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0 WIDTH=65536 HEIGHT=1>");
}

} // namespace
} // namespace tesselka
