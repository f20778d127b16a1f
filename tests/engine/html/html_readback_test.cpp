/*
 * Checks written HTML by reading it back: a text is parsed into a table, the table is drawn as a
 * picture, and the picture is compared with what it should show. The first half gives hand-written
 * texts to the reader itself, since the second half can find only what the reader notices. The
 * second half converts a shared list of sample pictures, one set of merge options per test, parses
 * each file, and checks the text options, the sizes and the pixels in that order. A picture's
 * place in the list also picks its text options, so moving an entry changes which combinations
 * meet.
 */
#include "html_readback.h"

#include "engine/context/run_host.h"
#include "engine/output/output_path.h"
#include "engine/run/conversion.h"
#include "engine/settings/number_text.h"

#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tesselka {
namespace {

using test::ReadbackError;

// The file's bytes for these lines, each ending in CR LF.
std::string FileOf(const std::vector<std::string> &lines)
{
    // The last line gets its CR LF too, so a case about a wrong line end spells out its text
    // without this helper, as LineFeedOnly does.
    std::string file;
    for (const std::string &line : lines)
        file += line + "\r\n";
    return file;
}

// A rebuilt picture as rows of letters, '/' between rows: R, G, B, W for those colours, '.' for a
// transparent pixel, '?' for any other.
std::string LettersOf(const test::RebuiltPicture &picture)
{
    std::string letters;
    for (int y = 0; y < picture.height; ++y) {
        if (y > 0)
            letters += '/';
        for (int x = 0; x < picture.width; ++x) {
            switch (picture.At(x, y)) {
            case test::kRed:
                letters += 'R';
                break;
            case test::kGreen:
                letters += 'G';
                break;
            case test::kBlue:
                letters += 'B';
                break;
            case test::kWhite:
                letters += 'W';
                break;
            case kTransparent:
                letters += '.';
                break;
            // No expected text holds a '?', so a stray colour fails the comparison without
            // shifting the letters after it.
            default:
                letters += '?';
            }
        }
    }
    return letters;
}

// One text for the reader. An empty drawn chooses the refusal branch of the test, which works
// because a picture expected to be drawn has at least one letter.
struct ReadbackCase
{
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char *name;
    std::string file;
    std::string drawn; // the letters of the rebuilt picture, or empty when reading must fail
    const char *error; // a part of the failure's message
};

const std::string kStart = "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>";
// The four cell openings stop before the '>', so that a case can go on with more attributes, such
// as ROWSPAN=2.
const std::string kR = "<TD BGCOLOR=#FF0000";
const std::string kG = "<TD BGCOLOR=#00FF00";
const std::string kB = "<TD BGCOLOR=#0000FF";
const std::string kW = "<TD BGCOLOR=#FFFFFF";

// The reader itself: how it places cells, and that it refuses what our writer never writes. The
// property test below is only as strict as this reader.
// clang-format off
const ReadbackCase kReadbackCases[] = {
    {"ColspanAndRowspan", FileOf({kStart, "<TR><TD WIDTH=2 HEIGHT=1 BGCOLOR=#FF0000 COLSPAN=2></TD><TD WIDTH=1 HEIGHT=2 BGCOLOR=#0000FF ROWSPAN=2></TD></TR>",
                           "<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=#00FF00></TD><TD WIDTH=1 HEIGHT=1 BGCOLOR=#FFFFFF></TD></TR>", "</TABLE>"}), "RRB/GWB", ""},
    {"RowspanPushesTheRowRight", FileOf({kStart, "<TR>" + kR + " ROWSPAN=2></TD>" + kG + "></TD></TR>", "<TR>" + kB + "></TD></TR>", "</TABLE>"}), "RG/RB", ""},
    {"RowspanInTheMiddle",  FileOf({kStart, "<TR>" + kR + "></TD>" + kG + " ROWSPAN=2></TD>" + kB + "></TD></TR>", "<TR>" + kW + "></TD>" + kW + "></TD></TR>", "</TABLE>"}), "RGB/WGW", ""},
    {"NoColorIsTransparent", FileOf({kStart, "<TR><TD COLSPAN=2></TD>" + kR + "></TD></TR>", "<TR><TD></TD>" + kG + " COLSPAN=2></TD></TR>", "</TABLE>"}), "..R/.GG", ""},
    {"EmptyRow",            FileOf({kStart, "<TR>" + kR + " COLSPAN=2 ROWSPAN=2></TD></TR>", "<TR></TR>", "<TR>" + kG + "></TD>" + kB + "></TD></TR>", "</TABLE>"}), "RR/RR/GB", ""},
    {"ColspanClippedAt1000", FileOf({kStart, "<TR>" + kR + " COLSPAN=1500></TD>" + kG + "></TD></TR>", "</TABLE>"}), std::string(1000, 'R') + "G", ""},
    {"SmallLettersQuotesFiller", FileOf({"<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"2\" height=\"1\">",
                           "<tr><td bgcolor=\"#ff0000\"><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td></td></tr></table></td>"
                           "<td bgcolor=\"#0000ff\"><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td></td></tr></table></td></tr>", "</table>"}), "RB", ""},

    {"LineFeedOnly",        kStart + "\n</TABLE>\n", "", "does not end in CR LF"},
    {"NotAscii",            FileOf({kStart, "<TR><TD BGCOLOR=#FF0000>\xC3\xA9</TD></TR>", "</TABLE>"}), "", "7-bit ASCII"},
    {"MixedCase",           FileOf({kStart, "<tr>" + kR + "></TD></tr>", "</TABLE>"}), "", "other case"},
    {"MixedQuotes",         FileOf({"<TABLE BORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"0\">", "<TR>" + kR + "></TD></TR>", "</TABLE>"}), "", "expected \"\"\""},
    {"StrayQuote",          FileOf({kStart, "<TR><TD BGCOLOR=\"#FF0000\"></TD></TR>", "</TABLE>"}), "", "a quote in a file written without quotes"},
    {"UnknownAttribute",    FileOf({kStart, "<TR>" + kR + " ALIGN=LEFT></TD></TR>", "</TABLE>"}), "", "unknown cell attribute ALIGN"},
    {"AttributeTwice",      FileOf({kStart, "<TR>" + kR + " COLSPAN=2 COLSPAN=2></TD></TR>", "</TABLE>"}), "", "COLSPAN given twice"},
    {"EmptyColor",          FileOf({kStart, "<TR><TD BGCOLOR=></TD></TR>", "</TABLE>"}), "", "empty value of BGCOLOR"},
    {"ShortColor",          FileOf({kStart, "<TR><TD BGCOLOR=#FF000></TD></TR>", "</TABLE>"}), "", "BGCOLOR is not #RRGGBB"},
    {"SpanOfOne",           FileOf({kStart, "<TR>" + kR + " ROWSPAN=1></TD></TR>", "</TABLE>"}), "", "ROWSPAN below 2"},
    {"SpanNotANumber",      FileOf({kStart, "<TR>" + kR + " COLSPAN=2X></TD></TR>", "</TABLE>"}), "", "COLSPAN is not a whole number"},
    {"OnlyWidth",           FileOf({kStart, "<TR><TD WIDTH=1 BGCOLOR=#FF0000></TD></TR>", "</TABLE>"}), "", "only one of WIDTH and HEIGHT"},
    {"SizeOnSomeCells",     FileOf({kStart, "<TR><TD WIDTH=1 HEIGHT=1 BGCOLOR=#FF0000></TD>" + kG + "></TD></TR>", "</TABLE>"}), "", "WIDTH and HEIGHT on 1 of 2 cells"},
    {"SignedSize",          FileOf({kStart, "<TR><TD WIDTH=-1 HEIGHT=1 BGCOLOR=#FF0000></TD></TR>", "</TABLE>"}), "", "WIDTH is not a number"},
    {"FillerInSomeCells",   FileOf({kStart, "<TR>" + kR + "><TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0><TR><TD></TD></TR></TABLE></TD>" + kG + "></TD></TR>", "</TABLE>"}), "", "the filler in 1 of 2 cells"},
    {"SomethingInACell",    FileOf({kStart, "<TR>" + kR + ">-</TD></TR>", "</TABLE>"}), "", "expected \"</TD>\""},
    {"TextAfterRow",        FileOf({kStart, "<TR>" + kR + "></TD></TR> ", "</TABLE>"}), "", "text after the row"},
    {"NoTableEnd",          FileOf({kStart, "<TR>" + kR + "></TD></TR>"}), "", "no \"</TABLE>\" line"},
    {"LinesAfterTableEnd",  FileOf({kStart, "<TR>" + kR + "></TD></TR>", "</TABLE>", "</TABLE>"}), "", "lines after"},
    {"TableWithoutBorder",  FileOf({"<TABLE CELLSPACING=0 CELLPADDING=0>", "<TR>" + kR + "></TD></TR>", "</TABLE>"}), "", "without BORDER"},
    {"CellsOverlap",        FileOf({kStart, "<TR>" + kR + "></TD>" + kG + " ROWSPAN=2></TD>" + kB + "></TD></TR>", "<TR>" + kW + " COLSPAN=2></TD>" + kW + "></TD></TR>", "</TABLE>"}), "", "row 1, column 1: two cells overlap"},
    {"RowTooShort",         FileOf({kStart, "<TR>" + kR + "></TD>" + kG + "></TD>" + kB + "></TD></TR>", "<TR>" + kW + "></TD>" + kW + "></TD></TR>", "</TABLE>"}), "", "fill 2 of 3 columns"},
    {"RowTooLong",          FileOf({kStart, "<TR>" + kR + "></TD></TR>", "<TR>" + kW + "></TD>" + kW + "></TD></TR>", "</TABLE>"}), "", "fill 2 of 1 columns"},
    {"GapBeforeRowspan",    FileOf({kStart, "<TR>" + kR + "></TD>" + kG + "></TD>" + kB + " ROWSPAN=2></TD></TR>", "<TR>" + kW + "></TD></TR>", "</TABLE>"}), "", "row 1, column 1: a column that no cell fills"},
    {"RowspanBelowTheTable", FileOf({kStart, "<TR>" + kR + " ROWSPAN=3></TD></TR>", "<TR></TR>", "</TABLE>"}), "", "ROWSPAN 3 reaches below the last row"},
};
// clang-format on

void PrintTo(const ReadbackCase &c, std::ostream *out)
{
    *out << c.name;
}

class TableReadback : public testing::TestWithParam<ReadbackCase>
{ };

// Each case is parsed and then drawn, because some faults show only once cells are placed. In
// CellsOverlap each row is well formed by itself, but the white COLSPAN=2 cell of row 1 needs
// column 1, which the green ROWSPAN=2 cell of row 0 still holds.
TEST_P(TableReadback, DrawsOrRefusesTheText)
{
    const ReadbackCase &c = GetParam();
    const std::string &file = c.file;
    if (c.drawn.empty()) {
        try {
            const test::TableText table = test::ParseTableText(file);
            test::RebuildPicture(table);
            // Reached only when neither call threw. FAIL records the failure and returns from the
            // test.
            FAIL() << "read without complaint";
        } catch (const ReadbackError &e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    } else {
        // A ReadbackError is not caught here; GoogleTest reports it as a failure. In
        // RowspanPushesTheRowRight red holds column 0 of both rows, so blue lands in column 1 and
        // gives "RG/RB". In ColspanClippedAt1000 the span of 1500 counts as 1000, so green stands
        // in column 1000, counted from 0.
        EXPECT_EQ(LettersOf(test::RebuildPicture(test::ParseTableText(file))), c.drawn);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, TableReadback, testing::ValuesIn(kReadbackCases),
                         [](const auto &row) { return std::string(row.param.name); });

// The conversion test relies on these fields, so one text has the three options off and the other
// has them on.
TEST(TableReadback, TellsTheTextOptions)
{
    const test::TableText plain = test::ParseTableText(FileOf(
        {kStart, "<TR><TD WIDTH=2 HEIGHT=1 BGCOLOR=#FF0000 COLSPAN=2></TD></TR>", "</TABLE>"}));
    EXPECT_FALSE(plain.quoted || plain.smallLetters || plain.filler);
    EXPECT_EQ(plain.rows[0][0].width, 2.0);
    EXPECT_EQ(plain.rows[0][0].colSpan, 2);
    const test::TableText all = test::ParseTableText(
        FileOf({"<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"1\" height=\"2\">",
                "<tr><td bgcolor=\"#ff0000\" rowspan=\"2\"><table border=\"0\" cellspacing=\"0\" "
                "cellpadding=\"0\"><tr><td></td></tr></table></td></tr>",
                "<tr></tr>", "</table>"}));
    EXPECT_TRUE(all.quoted && all.smallLetters && all.filler);
    // The text says height in small letters, but the attribute is found under its capital name,
    // and its value is the text between the quotes.
    EXPECT_EQ(all.attributes.at("HEIGHT"), "2");
    EXPECT_EQ(all.rows[0][0].rowSpan, 2);
    EXPECT_FALSE(all.rows[0][0].width.has_value());
}

// ---------------------------------------------------------------------------------------------
// The property: whatever the picture and the options, the written file draws the picture back.

struct SamplePicture
{
    std::string what;
    Picture picture;
    bool transparent = false; // converted with Transparent: it holds transparent pixels
};

// Random pictures of few colours, so that runs and blocks are common: one pixel wide, one pixel
// high, small, and up to 40 x 30; then the two span limits: a row of one colour 1203 pixels long
// between two rows of many, and a column of one colour 65540 pixels high.
const std::vector<SamplePicture> &SamplePictures()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid and the merge options share one list.
    static const std::vector<SamplePicture> pictures = [] {
        std::vector<SamplePicture> list;
        // With a fixed seed the engine repeats its numbers in each run. The pictures draw from
        // this one stream, so an added draw changes those after it. The mapping to a range is left
        // to the standard library, so sizes can differ between toolchains.
        std::mt19937 random(20240611);
        std::uniform_int_distribution<int> small(1, 13), large(14, 40);
        for (int i = 0; i < 120; ++i) {
            const bool big = i >= 100;
            int w = big ? large(random) : small(random);
            // For a big picture a draw of 14 to 30 gives a height of 15 to 31, and a draw of 31 to
            // 40 gives 1 to 10.
            int h = big ? large(random) % 31 + 1 : small(random);
            if (i < 12)
                w = 1;
            else if (i < 24)
                h = 1;
            const int colors = 1 + i % 4;
            std::ostringstream what;
            what << "random " << w << " x " << h << " of " << colors << " colours";
            list.push_back({what.str(), test::RandomPicture(random, w, h, colors)});
        }
        std::vector<std::uint32_t> words(1203 * 3);
        for (std::size_t x = 0; x < 1203; ++x) {
            // Gives 0, 0x010101, 0x020202 in turn, so no two neighbours are alike and the row
            // keeps its 1203 columns. The reader counts a COLSPAN above 1000 as 1000, so a single
            // cell for the blue row would leave 203 columns unfilled.
            words[x] = 0x010101u * static_cast<std::uint32_t>(x % 3);
            words[1203 + x] = test::kBlue;
            words[2 * 1203 + x] = 0x010101u * static_cast<std::uint32_t>(x % 2);
        }
        list.push_back({"a run of 1203 in a 1203 x 3 picture", Picture::FromWords(1203, 3, words)});
        // HTML allows a ROWSPAN of at most 65534, six rows fewer than this column has, so one cell
        // cannot cover it.
        list.push_back({"one colour, 1 x 65540", test::SolidPicture(1, 65540, test::kGreen)});
        // Transparent pixels beside black ones, and tables whose guards are transparent: all
        // over, a column, a row.
        for (int i = 0; i < 24; ++i) {
            const int w = small(random), h = small(random);
            std::ostringstream what;
            what << "random " << w << " x " << h << " with transparent and black pixels";
            // The third value turns on Transparent for the conversion; without it these pixels
            // would come back in the background colour and not match.
            list.push_back({what.str(),
                            test::WithTransparentCorner(test::RandomPicture(random, w, h, 3)),
                            true});
        }
        list.push_back(
            {"transparent all over, 7 x 5",
             test::PictureFromRows({".......", ".......", ".......", ".......", "......."}), true});
        list.push_back(
            {"a transparent column", test::PictureFromRows({"RR.KK", "RR.KK", "GG.KB"}), true});
        list.push_back(
            {"a transparent row", test::PictureFromRows({"RRGK", "....", "RBBK", "RBBK"}), true});
        // 149 pictures: 120 random, 2 long, 24 with a transparent corner and 3 drawn by hand.
        // ApplyTextOptions repeats after 48, so each of its combinations is met at least three
        // times.
        return list;
    }();
    return pictures;
}

// The text options vary with the picture, so that every merge option meets each of them. Returns
// them as words for the failure message.
std::string ApplyTextOptions(ConversionSettings &s, std::size_t picture)
{
    // These sizes are exact in binary floating point, and so are their products with the spans,
    // which lets SizeProblem compare with !=. A size such as 0.1 could break that.
    static const char *const kSizes[][2] = {{"1", "1"}, {"3", "2"}, {".5", "1.5"}};
    // Bits 0 to 3 of the index switch one option each, and the size pair changes every 16
    // pictures. Index 120, the run of 1203, has only bit 3 of these set, and 120 >> 4 is 7, 7 % 3
    // is 1: cells of 3 x 2 with the size on the table, which must say WIDTH=3609 HEIGHT=6.
    s.AddQuotes = picture & 1;
    s.CapitalLetters = !(picture & 2);
    s.NetscapeFiller = picture & 4;
    s.NoCellSize = picture & 8;
    s.CellWidth = kSizes[(picture >> 4) % 3][0];
    s.CellHeight = kSizes[(picture >> 4) % 3][1];
    std::ostringstream d;
    d << "cells " << s.CellWidth << " x " << s.CellHeight << (s.AddQuotes ? ", quotes" : "")
      << (s.CapitalLetters ? "" : ", small letters") << (s.NetscapeFiller ? ", filler" : "")
      << (s.NoCellSize ? ", size on the table" : "");
    return d.str();
}

// The first difference between a picture and what its table draws, or the empty text.
std::string FirstDifference(const Picture &source, const test::RebuiltPicture &drawn)
{
    std::ostringstream why;
    // Compared first because the loop takes its bounds from the source and would ask a smaller
    // drawing for pixels it does not have.
    if (drawn.width != source.width || drawn.height != source.height) {
        why << "draws " << drawn.width << " x " << drawn.height;
        return why.str();
    }
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            if (drawn.At(x, y) != source.ColorAt(x, y)) {
                why << "draws " << std::hex << drawn.At(x, y) << " for " << source.ColorAt(x, y)
                    << std::dec << " at " << x << "," << y;
                return why.str();
            }
        }
    }
    return {};
}

// The sizes a browser lays the cells out by: every cell as wide and high as its spans times the
// cell size, or the whole table as large as the picture times the cell size.
std::string SizeProblem(const test::TableText &table, const ConversionSettings &s, const Picture &p)
{
    const double w = TextValue(s.CellWidth), h = TextValue(s.CellHeight);
    std::ostringstream why;
    if (s.NoCellSize) {
        // at throws std::out_of_range when the attribute is absent. That is not a ReadbackError,
        // so it passes the test's handler and is reported as an uncaught exception.
        const double tw = TextValue(table.attributes.at("WIDTH"));
        const double th = TextValue(table.attributes.at("HEIGHT"));
        if (tw != w * p.width || th != h * p.height)
            why << "table size " << tw << " x " << th;
    }
    // A wrong table size keeps the loop from starting, and the break below leaves only the inner
    // loop, so this condition makes the first problem the only one told.
    for (std::size_t y = 0; y < table.rows.size() && why.str().empty(); ++y) {
        for (std::size_t i = 0; i < table.rows[y].size(); ++i) {
            const test::TableCell &cell = table.rows[y][i];
            // A cell has a width exactly when the size is not on the table, so equal values are
            // wrong both ways. Height needs no check of its own because the reader refuses a cell
            // with only one of the two. With cells of .5 x 1.5 a COLSPAN=2 cell has to be 1 x 1.5.
            if (cell.width.has_value() == s.NoCellSize
                || (cell.width
                    && (*cell.width != cell.colSpan * w || *cell.height != cell.rowSpan * h))) {
                why << "cell " << i << " of row " << y << " sized " << cell.width.value_or(-1)
                    << " x " << cell.height.value_or(-1) << " for spans " << cell.colSpan << " x "
                    << cell.rowSpan;
                break;
            }
        }
    }
    return why.str();
}

std::string FileBytes(const std::filesystem::path &path)
{
    // Binary mode keeps CR LF as it is on Windows too, which the reader's check of line ends
    // needs.
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

class Readback : public testing::TestWithParam<test::MergeOptions>
{ };

TEST_P(Readback, EveryFileDrawsItsPictureBack)
{
    test::TempFolder folder;
    const std::vector<SamplePicture> &pictures = SamplePictures();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        ConversionSettings s = GetParam().settings;
        // Only names the picture: the test writes no p.bmp, and the pixels come from the host.
        s.ImagePath = TextFromPath(folder / "p.bmp");
        s.Transparent = pictures[i].transparent;
        // ApplyTextOptions also changes s, so this line does more than trace and has to stand
        // before the conversion.
        SCOPED_TRACE(pictures[i].what + ", " + ApplyTextOptions(s, i));
        test::PictureHost host(pictures[i].picture);
        Conversion conversion(host);
        conversion.RunConversion(s, folder / "p.html");

        try {
            const test::TableText table = test::ParseTableText(FileBytes(folder / "p.html"));
            // A wrong text option is recorded and the loop goes on. The ASSERT checks below return
            // from the test, so the first wrong size or pixel also leaves the remaining pictures
            // unchecked.
            EXPECT_EQ(table.quoted, s.AddQuotes);
            EXPECT_EQ(table.smallLetters, !s.CapitalLetters);
            EXPECT_EQ(table.filler, s.NetscapeFiller);
            ASSERT_EQ(SizeProblem(table, s, pictures[i].picture), "");
            ASSERT_EQ(FirstDifference(pictures[i].picture, test::RebuildPicture(table)), "");
        } catch (const ReadbackError &e) {
            FAIL() << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Options, Readback, testing::ValuesIn(test::MergeOptionCombinations()),
                         [](const auto &row) { return row.param.name; });

} // namespace
} // namespace tesselka
