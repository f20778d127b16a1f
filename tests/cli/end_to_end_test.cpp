// tesselka-cli run as a script runs it: the real binary, in a folder of its own, on the fixture
// pictures of tests/data, compared byte for byte with the tables beside them.

#include "cli/cli_options.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/usage_error_cases.h"
#include "tests/support/saved_png.h"
#include "tests/support/test_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tesselka::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::string Summary(const std::string &image, const std::string &output, int cells,
                    std::size_t bytes)
{
    return image + " -> " + output + ": " + std::to_string(cells) + (cells == 1 ? " cell, " : " cells, ")
        + std::to_string(bytes) + " bytes\n";
}

// The line for a picture whose table is the fixture `table`.
std::string SummaryFor(const std::string &image, const std::string &output, int cells,
                       const char *table = nullptr)
{
    return Summary(image, output, cells, ReadFileBytes(FixturePath(table ? table : output)).size());
}

// The fixture with the bits of the byte at `at` inverted.
std::string FlippedBytes(const char *fixture, std::size_t at)
{
    std::string bytes = ReadFileBytes(FixturePath(fixture));
    bytes[at] = static_cast<char>(~bytes[at]);
    return bytes;
}

// --- Pictures of every format, with options -----------------------------------------------------

struct ConversionCase
{
    const char *name;
    const char *picture; // in tests/data, converted beside itself
    std::vector<std::string> options;
    const char *expected; // in tests/data
    int cells;
};

// clang-format off
const ConversionCase kConversions[] = {
    {"Bmp",                   "3x2.bmp",          {},                                  "3x2.html",          4},
    {"Gif",                   "3x2.gif",          {},                                  "3x2.html",          4},
    {"LittleQuotesNetscape",  "3x2.bmp",          {"--letters", "little", "--quotes", "--netscape"},
                                                                                        "3x2-little-quotes-netscape.html", 4},
    {"NoCellSizeAndTexts",    "3x2.bmp",          {"--no-cell-size", "--width", "2", "--height", "5", "--border", "-2",
                                                   "--cell-spacing", " 1 2", "--cell-padding=&H1F"},
                                                                                        "3x2-no-cell-size.html", 4},
    {"Exact",                 "3x2.bmp",          {"--exact"},                         "3x2.html",          4},
    {"ColspanFirst",          "priority.bmp",     {},                                  "priority.html",     3},
    {"RowspanFirst",          "priority.bmp",     {"--priority", "rowspan"},           "priority-rowspan.html", 3},
    {"JpegExact",             "grey-blocks.jpg",  {},                                  "grey-blocks.html",  4},
    {"JpegExifOrientation",   "exif-rotated.jpg", {},                                  "exif-rotated.html", 2},
    {"GifTransparentIsWhite", "transparent.gif",  {},                                  "transparent.html",  3},
    {"GifFirstFrameOnly",     "animated.gif",     {},                                  "animated.html",     2},
    {"PngOverWhite",          "alpha.png",        {},                                  "alpha.html",        4},
    {"WidestPicture",         "wide-32768.png",   {},                                  "wide-32768.html",  33},
};
// clang-format on

void PrintTo(const ConversionCase &c, std::ostream *out)
{
    *out << c.name;
}

class Conversions : public testing::TestWithParam<ConversionCase>
{ };

TEST_P(Conversions, WriteTheExpectedTableBesideThePicture)
{
    const ConversionCase &c = GetParam();
    TempFolder folder;
    folder.CopyFixture(c.picture);
    const std::string output = fs::path(c.picture).replace_extension(".html").string();
    std::vector<std::string> args = c.options;
    args.emplace_back(c.picture);

    const CliResult run = RunCli(args, folder.Path());

    const std::string expected = ReadFileBytes(FixturePath(c.expected));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Summary(c.picture, output, c.cells, expected.size()));
    EXPECT_EQ(ReadFileBytes(folder.Path() / output), expected);
    // Nothing else: no temporary file stays behind.
    EXPECT_THAT(Snapshot(folder.Path()),
                testing::UnorderedElementsAre(testing::Key(c.picture), testing::Key(output)));
}

// The same table, byte for byte, read from standard input, written to standard output, or both:
// the summary line then goes to stderr, and nothing lands in the folder.
TEST_P(Conversions, ThroughStandardInputAndOutputGiveTheSameBytes)
{
    const ConversionCase &c = GetParam();
    TempFolder folder;
    folder.CopyFixture(c.picture);
    const std::string expected = ReadFileBytes(FixturePath(c.expected));
    struct Way
    {
        const char *name;
        std::vector<std::string> args;
        bool fromStdin;
        std::string out, err; // with the table's bytes as "TABLE"
        const char *file;     // the table file the run writes, or null
    };
    const std::string summary = Summary(c.picture, "-", c.cells, expected.size());
    const Way ways[] = {
        {"stdin to stdout", {"-"}, true, "TABLE", Summary("-", "-", c.cells, expected.size()), nullptr},
        {"file to -o -", {"-o", "-", c.picture}, false, "TABLE", summary, nullptr},
        {"file to -o /dev/stdout", {"-o", "/dev/stdout", c.picture}, false, "TABLE",
         Summary(c.picture, "/dev/stdout", c.cells, expected.size()), nullptr},
        {"stdin to a file", {"-o", "t.html", "-"}, true, Summary("-", "t.html", c.cells, expected.size()),
         "", "t.html"},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), way.args.begin(), way.args.end());
        ChildSetup setup;
        const int picture = way.fromStdin ? open((folder / c.picture).c_str(), O_RDONLY) : -1;
        setup.input = picture;
        const CliResult run = RunCli(args, folder.Path(), StderrTo::Pipe, setup);
        if (picture >= 0)
            close(picture);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, way.out == "TABLE" ? expected : way.out);
        EXPECT_EQ(run.err, way.err);
        if (way.file) {
            EXPECT_EQ(ReadFileBytes(folder / way.file), expected);
            fs::remove(folder / way.file);
        }
        EXPECT_THAT(Snapshot(folder.Path()), testing::ElementsAre(testing::Key(c.picture)));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Conversions, testing::ValuesIn(kConversions),
                         [](const auto &row) { return std::string(row.param.name); });

// --- Where the table goes -----------------------------------------------------------------------

struct OutputNameCase
{
    const char *name;
    const char *image;  // 3x2.bmp copied to this path in the folder
    const char *output; // the table's path there
};

// clang-format off
const OutputNameCase kOutputNames[] = {
    {"NoDotAddsExtension",   "pic",              "pic.html"},
    {"DotInFolderOnly",      "a.b/pic",          "a.b/pic.html"},
    {"LastDotCounts",        "a.b.bmp",          "a.b.html"},
    {"OtherExtension",       "cat.JPEG",         "cat.html"}, // a BMP, whatever the name says
    {"TrailingDot",          "cat.",             "cat.html"},
    {"Blanks",               "my picture.bmp",   "my picture.html"},
    {"NonAscii",             "写真/ĉielo.bmp",   "写真/ĉielo.html"},
};
// clang-format on

void PrintTo(const OutputNameCase &c, std::ostream *out)
{
    *out << c.name;
}

class OutputNames : public testing::TestWithParam<OutputNameCase>
{ };

TEST_P(OutputNames, FollowThePictureName)
{
    const OutputNameCase &c = GetParam();
    TempFolder folder;
    folder.CopyFixture("3x2.bmp", c.image);

    const CliResult run = RunCli({c.image}, folder.Path());

    const std::string expected = ReadFileBytes(FixturePath("3x2.html"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, Summary(c.image, c.output, 4, expected.size()));
    EXPECT_EQ(ReadFileBytes(folder.Path() / Utf8Path(c.output)), expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, OutputNames, testing::ValuesIn(kOutputNames),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(Output, OptionWritesThereAndNotBesideThePicture)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    fs::create_directory(folder.Path() / "out");

    const CliResult run = RunCli({"-o", "out/table.htm", "3x2.bmp"}, folder.Path());

    const std::string expected = ReadFileBytes(FixturePath("3x2.html"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, Summary("3x2.bmp", "out/table.htm", 4, expected.size()));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "out/table.htm"), expected);
    EXPECT_FALSE(fs::exists(folder.Path() / "3x2.html"));
}

TEST(Output, ReplacesAnOlderTable)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    WriteFileBytes(folder.Path() / "3x2.html",
               "an older and much longer table than the new one\r\n"
               "with a second line\r\n");

    const CliResult run = RunCli({"3x2.bmp"}, folder.Path());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(folder.Path() / "3x2.html"), ReadFileBytes(FixturePath("3x2.html")));
}

// A link as -o is followed, also one that names no file yet: the table is written where it
// points, and the link stays a link.
TEST(Output, LinkIsFollowedAlsoWhenItsFileIsNotThereYet)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    fs::create_directory(folder.Path() / "pages");
    fs::create_symlink("pages/t.html", folder.Path() / "link.html");

    const CliResult run = RunCli({"-o", "link.html", "3x2.bmp"}, folder.Path());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, SummaryFor("3x2.bmp", "link.html", 4, "3x2.html"));
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "link.html"));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "pages/t.html"), ReadFileBytes(FixturePath("3x2.html")));
}

// --- Several pictures, and quiet ----------------------------------------------------------------

TEST(Batch, ConvertsEveryPictureInOrder)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    folder.CopyFixture("priority.bmp");
    folder.CopyFixture("alpha.png");

    const CliResult run = RunCli({"priority.bmp", "3x2.bmp", "alpha.png"}, folder.Path());

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              SummaryFor("priority.bmp", "priority.html", 3) + SummaryFor("3x2.bmp", "3x2.html", 4)
                  + SummaryFor("alpha.png", "alpha.html", 4));
    for (const char *table : {"priority.html", "3x2.html", "alpha.html"})
        EXPECT_EQ(ReadFileBytes(folder.Path() / table), ReadFileBytes(FixturePath(table))) << table;
}

TEST(Batch, AFailureDoesNotStopTheOthers)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    folder.CopyFixture("priority.bmp");

    const CliResult run
        = RunCli({"missing.bmp", "3x2.bmp", "gone.gif", "priority.bmp"}, folder.Path());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(Lines(run.err),
                testing::ElementsAre("tesselka-cli: missing.bmp: cannot read picture: no such file",
                                     "tesselka-cli: gone.gif: cannot read picture: no such file"));
    EXPECT_EQ(run.out,
              SummaryFor("3x2.bmp", "3x2.html", 4)
                  + SummaryFor("priority.bmp", "priority.html", 3));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "3x2.html"), ReadFileBytes(FixturePath("3x2.html")));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "priority.html"), ReadFileBytes(FixturePath("priority.html")));
}

// Several at once: every picture converts with its own engine, failures do not stop the others,
// and each picture still gets one whole line, in whatever order the runs end.
TEST(Batch, ConvertsSeveralAtOnce)
{
    TempFolder folder;
    std::vector<std::string> args = {"-j", "3", "missing.bmp"};
    std::string expectedOut;
    for (int i = 0; i < 6; ++i) {
        const bool merged = i % 2 == 1; // alternate the two fixtures
        const std::string name = "p" + std::to_string(i) + ".bmp";
        const std::string page = "p" + std::to_string(i) + ".html";
        fs::copy_file(FixturePath(merged ? "3x2.bmp" : "priority.bmp"), folder.Path() / name);
        args.push_back(name);
        expectedOut
            += SummaryFor(name, page, merged ? 4 : 3, merged ? "3x2.html" : "priority.html");
    }
    args.push_back("gone.gif");

    const CliResult run = RunCli(args, folder.Path());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(Lines(run.err),
                testing::UnorderedElementsAre(
                    "tesselka-cli: missing.bmp: cannot read picture: no such file",
                    "tesselka-cli: gone.gif: cannot read picture: no such file"));
    EXPECT_THAT(Lines(run.out), testing::UnorderedElementsAreArray(Lines(expectedOut)));
    for (int i = 0; i < 6; ++i) {
        const std::string page = "p" + std::to_string(i) + ".html";
        EXPECT_EQ(ReadFileBytes(folder.Path() / page),
                  ReadFileBytes(FixturePath(i % 2 == 1 ? "3x2.html" : "priority.html")))
            << page;
    }
}

// libjpeg's word on damaged data reaches the loader through Qt's process-wide message handler;
// with pictures loading on several threads at once, each damaged one is still told apart.
TEST(Batch, DamagedJpegsAreToldApartWhileOthersLoadAtOnce)
{
    TempFolder folder;
    std::vector<std::string> args = {"-j", "4"};
    std::vector<std::string> damaged, whole;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        if (i % 2 == 0) {
            WriteFileBytes(folder.Path() / name, FlippedBytes("grey-blocks.jpg", 150));
            damaged.push_back(name);
        } else {
            folder.CopyFixture("grey-blocks.jpg", name);
            whole.push_back(name);
        }
        args.push_back(name);
    }

    const CliResult run = RunCli(args, folder.Path());

    EXPECT_EQ(run.exitCode, 1);
    std::vector<std::string> expectedErr, expectedOut;
    for (const std::string &name : damaged) {
        expectedErr.push_back("tesselka-cli: " + name
                              + ": cannot read picture: the JPEG data is damaged or incomplete "
                                "(Corrupt JPEG data: bad Huffman code)");
    }
    for (const std::string &name : whole) {
        const std::string page = fs::path(name).replace_extension(".html").string();
        expectedOut.push_back(SummaryFor(name, page, 4, "grey-blocks.html"));
        expectedOut.back().pop_back(); // the line feed
        EXPECT_EQ(ReadFileBytes(folder.Path() / page), ReadFileBytes(FixturePath("grey-blocks.html")));
    }
    EXPECT_THAT(Lines(run.err), testing::UnorderedElementsAreArray(expectedErr));
    EXPECT_THAT(Lines(run.out), testing::UnorderedElementsAreArray(expectedOut));
}

// A picture of one colour is one cell, and its line says so in the singular.
TEST(Batch, OneCellIsNotCells)
{
    TempFolder folder;
    SavePng(folder / "plain.png", 5, 3, [](int, int) { return 0x0A141Eu; });

    const CliResult run = RunCli({"plain.png"}, folder.Path());

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Summary("plain.png", "plain.html", 1, fs::file_size(folder / "plain.html")));
}

TEST(Batch, QuietPrintsNothingButFailures)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");

    const CliResult run = RunCli({"-q", "3x2.bmp", "missing.bmp"}, folder.Path());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tesselka-cli: missing.bmp: cannot read picture: no such file\n");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "3x2.html"), ReadFileBytes(FixturePath("3x2.html")));
}

// --- Pictures of one batch whose tables are one file --------------------------------------------

struct SharedTableCase
{
    const char *name;
    void (*prepare)(const TempFolder &folder); // besides a.bmp, a.gif and a.png
    std::vector<std::string> images;
    std::vector<std::string> out; // summary lines, made with SummaryFor
    std::vector<std::string> err;
    const char *table; // what a.html holds afterwards: a fixture's bytes
};

std::string Line(std::string text)
{
    text.pop_back(); // the line feed of SummaryFor
    return text;
}

// a.bmp is priority.bmp, a.gif 3x2.gif and a.png alpha.png: three pictures with three tables.
const SharedTableCase kSharedTables[] = {
    {"OneStemThreePictures", [](const TempFolder &) {}, {"a.bmp", "a.gif", "a.png"},
     {Line(SummaryFor("a.bmp", "a.html", 3, "priority.html"))},
     {"tesselka-cli: a.gif: the HTML file a.html would replace the table of a.bmp",
      "tesselka-cli: a.png: the HTML file a.html would replace the table of a.bmp"},
     "priority.html"},
    {"SpelledOtherwise", [](const TempFolder &f) { fs::create_directory(f.Path() / "sub"); },
     {"a.gif", "./a.bmp", "sub/../a.png"},
     {Line(SummaryFor("a.gif", "a.html", 4, "3x2.html"))},
     {"tesselka-cli: ./a.bmp: the HTML file ./a.html would replace the table of a.gif",
      "tesselka-cli: sub/../a.png: the HTML file sub/../a.html would replace the table of a.gif"},
     "3x2.html"},
    {"ThroughALink", [](const TempFolder &f) {
                         fs::create_symlink("a.html", f.Path() / "b.html");
                         f.CopyFixture("3x2.bmp", "b.bmp"); },
     {"a.png", "b.bmp"},
     {Line(SummaryFor("a.png", "a.html", 4, "alpha.html"))},
     {"tesselka-cli: b.bmp: the HTML file b.html would replace the table of a.png"},
     "alpha.html"},
    {"SamePictureTwice", [](const TempFolder &) {}, {"a.bmp", "a.bmp"},
     {Line(SummaryFor("a.bmp", "a.html", 3, "priority.html"))},
     {"tesselka-cli: a.bmp: the HTML file a.html would replace the table of a.bmp"},
     "priority.html"},
    // A picture that is not there writes no table, so it takes none from the others.
    {"MissingPictureTakesNone", [](const TempFolder &) {}, {"a.jpg", "a.png"},
     {Line(SummaryFor("a.png", "a.html", 4, "alpha.html"))},
     {"tesselka-cli: a.jpg: cannot read picture: no such file"},
     "alpha.html"},
    // a.html is a PNG: it is refused as its own table, and no other table replaces it either.
    {"PictureOfTheBatchFirst", [](const TempFolder &f) { f.CopyFixture("alpha.png", "a.html"); },
     {"a.html", "a.bmp"}, {},
     {"tesselka-cli: a.html: the HTML file a.html would replace the picture itself",
      "tesselka-cli: a.bmp: the HTML file a.html would replace a.html, a picture of this batch"},
     "alpha.png"},
    {"PictureOfTheBatchLater", [](const TempFolder &f) { f.CopyFixture("alpha.png", "a.html"); },
     {"a.gif", "./a.html"}, {},
     {"tesselka-cli: a.gif: the HTML file a.html would replace ./a.html, a picture of this batch",
      "tesselka-cli: ./a.html: the HTML file ./a.html would replace the picture itself"},
     "alpha.png"},
};

void PrintTo(const SharedTableCase &c, std::ostream *out)
{
    *out << c.name;
}

class SharedTables : public testing::TestWithParam<SharedTableCase>
{ };

// The first picture named keeps the table, every later one fails naming it, and no table
// replaces a picture of the batch; several at once, the outcome is the same every time.
TEST_P(SharedTables, FirstPictureNamedKeepsTheFile)
{
    const SharedTableCase &c = GetParam();
    for (const char *jobs : {"1", "4", "4", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        TempFolder folder;
        folder.CopyFixture("priority.bmp", "a.bmp");
        folder.CopyFixture("3x2.gif", "a.gif");
        folder.CopyFixture("alpha.png", "a.png");
        c.prepare(folder);
        std::vector<std::string> args = {"-j", jobs};
        args.insert(args.end(), c.images.begin(), c.images.end());

        const CliResult run = RunCli(args, folder.Path());

        EXPECT_EQ(run.exitCode, 1);
        if (std::string(jobs) == "1") {
            EXPECT_THAT(Lines(run.out), testing::ElementsAreArray(c.out));
            EXPECT_THAT(Lines(run.err), testing::ElementsAreArray(c.err));
        } else {
            EXPECT_THAT(Lines(run.out), testing::UnorderedElementsAreArray(c.out));
            EXPECT_THAT(Lines(run.err), testing::UnorderedElementsAreArray(c.err));
        }
        EXPECT_EQ(ReadFileBytes(folder.Path() / "a.html"), ReadFileBytes(FixturePath(c.table)));
        for (const char *picture : {"a.bmp", "a.gif", "a.png"})
            EXPECT_FALSE(fs::exists(folder.Path() / (std::string(picture) + ".html")));
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, SharedTables, testing::ValuesIn(kSharedTables),
                         [](const auto &row) { return std::string(row.param.name); });

// --- Names that are bytes -----------------------------------------------------------------------

// A name is bytes: the table goes to the file of exactly that name, and the line that names it
// shows every byte escaped, still one line.
TEST(Names, ReachTheFileAsBytesAndAreEscapedInTheirLine)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    folder.CopyFixture("3x2.bmp", "new\nline.bmp");
    const std::size_t bytes = ReadFileBytes(FixturePath("3x2.html")).size();
    struct Case
    {
        std::vector<std::string> args;
        std::string page; // the file written
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"-o", "page\xff\xfe.html", "3x2.bmp"}, "page\xff\xfe.html",
         Summary("3x2.bmp", "page\\xff\\xfe.html", 4, bytes), ""},
        {{"-o", "tab\t\x1b[1m.html", "3x2.bmp"}, "tab\t\x1b[1m.html",
         Summary("3x2.bmp", "tab\\t\\x1b[1m.html", 4, bytes), ""},
        {{"new\nline.bmp"}, "new\nline.html", Summary("new\\nline.bmp", "new\\nline.html", 4, bytes),
         ""},
        {{"-o", "nowhere\n/t.html", "3x2.bmp"}, "",
         "", "tesselka-cli: 3x2.bmp: cannot write nowhere\\n/t.html: no such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.front());
        const CliResult run = RunCli(c.args, folder.Path());
        EXPECT_EQ(run.exitCode, c.err.empty() ? 0 : 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        if (!c.page.empty()) {
            EXPECT_EQ(ReadFileBytes(folder.Path() / fs::path(c.page)), ReadFileBytes(FixturePath("3x2.html")));
            fs::remove(folder.Path() / fs::path(c.page));
        }
    }
    EXPECT_THAT(Snapshot(folder.Path()), testing::UnorderedElementsAre(testing::Key("3x2.bmp"),
                                                                       testing::Key("new\nline.bmp")));
}

// A picture's name that is not UTF-8 opens the file of exactly those bytes. Decoded to text on
// the way, "bad\xff\xfe.bmp" was "no such file", and where "bad\uFFFD\uFFFD.bmp" (the bytes
// EF BF BD twice) existed, that other picture was converted under the first name.
TEST(Names, OfPicturesOpenTheFileOfTheirBytes)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp", "bad\xff\xfe.bmp");
    folder.CopyFixture("priority.bmp", "bad\xef\xbf\xbd\xef\xbf\xbd.bmp");

    const CliResult run = RunCli({"bad\xff\xfe.bmp"}, folder.Path());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, SummaryFor("bad\\xff\\xfe.bmp", "bad\\xff\\xfe.html", 4, "3x2.html"));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "bad\xff\xfe.html"), ReadFileBytes(FixturePath("3x2.html")));
    EXPECT_FALSE(fs::exists(folder.Path() / "bad\xef\xbf\xbd\xef\xbf\xbd.html"));
}

// --- Failures -----------------------------------------------------------------------------------

struct FailureCase
{
    const char *name;
    void (*prepare)(const TempFolder &folder);
    std::vector<std::string> args;
    const char *message; // the one line on stderr starts with this
};

void CutCopy(const TempFolder &folder, const char *fixture, const char *name, std::size_t bytes)
{
    WriteFileBytes(folder.Path() / name, ReadFileBytes(FixturePath(fixture)).substr(0, bytes));
}

// clang-format off
const FailureCase kFailures[] = {
    {"Missing",             [](const TempFolder &) {}, {"missing.bmp"},
        "tesselka-cli: missing.bmp: cannot read picture: no such file"},
    {"EmptyPath",           [](const TempFolder &) {}, {""},
        "tesselka-cli: : cannot read picture: no such file"},
    {"Folder",              [](const TempFolder &f) { fs::create_directory(f.Path() / "folder.bmp"); }, {"folder.bmp"},
        "tesselka-cli: folder.bmp: cannot read picture: it is a folder"},
    {"PictureLinkLoop",     [](const TempFolder &f) { fs::create_symlink("loop.bmp", f.Path() / "loop.bmp"); }, {"loop.bmp"},
        "tesselka-cli: loop.bmp: cannot read picture: too many levels of symbolic links"},
    {"PicturePathTooLong",  [](const TempFolder &) {}, {std::string(4200, 'x') + ".bmp"},
        "tesselka-cli: xxxxxxxx"},
    {"TextNamedBmp",        [](const TempFolder &f) { WriteFileBytes(f.Path() / "notes.bmp", "not a picture\n"); }, {"notes.bmp"},
        "tesselka-cli: notes.bmp: cannot read picture: not a BMP, GIF, JPEG, PNG or WebP picture"},
    {"OlderTableKept",      [](const TempFolder &f) {
                                WriteFileBytes(f.Path() / "notes.bmp", "not a picture\n");
                                WriteFileBytes(f.Path() / "notes.html", "the older table\r\n"); }, {"notes.bmp"},
        "tesselka-cli: notes.bmp: cannot read picture: not a BMP, GIF, JPEG, PNG or WebP picture"},
    {"BmpCutInPixels",      [](const TempFolder &f) { CutCopy(f, "3x2.bmp", "cut.bmp", 70); }, {"cut.bmp"},
        "tesselka-cli: cut.bmp: cannot read picture: the BMP data is damaged or incomplete (the file ends before its last row)"},
    {"BmpCutInHeader",      [](const TempFolder &f) { CutCopy(f, "3x2.bmp", "cut.bmp", 30); }, {"cut.bmp"},
        "tesselka-cli: cut.bmp: cannot read picture: "},
    {"GifCut",              [](const TempFolder &f) { CutCopy(f, "3x2.gif", "cut.gif", 30); }, {"cut.gif"},
        "tesselka-cli: cut.gif: cannot read picture: the GIF data is damaged or incomplete"},
    {"GifCutInItsData",     [](const TempFolder &f) { CutCopy(f, "3x2.gif", "cut.gif", 45); }, {"cut.gif"},
        "tesselka-cli: cut.gif: cannot read picture: the GIF data is damaged or incomplete (the file ends before its first image is complete)"},
    {"JpegCutInItsScan",    [](const TempFolder &f) { CutCopy(f, "grey-blocks.jpg", "cut.jpg", 149); }, {"cut.jpg"},
        "tesselka-cli: cut.jpg: cannot read picture: the JPEG data is damaged or incomplete (the file ends before its end marker)"},
    {"JpegDataFlipped",     [](const TempFolder &f) { WriteFileBytes(f.Path() / "bad.jpg", FlippedBytes("grey-blocks.jpg", 150)); }, {"bad.jpg"},
        "tesselka-cli: bad.jpg: cannot read picture: the JPEG data is damaged or incomplete (Corrupt JPEG data: bad Huffman code)"},
    {"JpegCutInItsHeader",  [](const TempFolder &f) { CutCopy(f, "grey-blocks.jpg", "cut.jpg", 30); }, {"cut.jpg"},
        "tesselka-cli: cut.jpg: cannot read picture: the JPEG data is damaged or incomplete"},
    {"PngCut",              [](const TempFolder &f) { CutCopy(f, "alpha.png", "cut.png", 50); }, {"cut.png"},
        "tesselka-cli: cut.png: cannot read picture: the PNG data is damaged or incomplete (the file ends before its IEND chunk)"},
    {"PngChecksumWrong",    [](const TempFolder &f) { WriteFileBytes(f.Path() / "bad.png", FlippedBytes("alpha.png", 45)); }, {"bad.png"},
        "tesselka-cli: bad.png: cannot read picture: the PNG data is damaged or incomplete (a chunk's checksum is wrong)"},
    {"EmptyFile",           [](const TempFolder &f) { WriteFileBytes(f.Path() / "empty.bmp", ""); }, {"empty.bmp"},
        "tesselka-cli: empty.bmp: cannot read picture: the file is empty"},
    {"OneColumnTooWide",    [](const TempFolder &f) { f.CopyFixture("wide-32769.png"); }, {"wide-32769.png"},
        "tesselka-cli: wide-32769.png: picture is 32769 pixels wide; at most 32768 are supported"},
    {"BmpHeaderClaimsHuge", [](const TempFolder &f) { f.CopyFixture("huge.bmp"); }, {"huge.bmp"},
        "tesselka-cli: huge.bmp: picture is 65535 pixels wide; at most 32768 are supported"},
    {"GifHeaderClaimsHuge", [](const TempFolder &f) { f.CopyFixture("huge.gif"); }, {"huge.gif"},
        "tesselka-cli: huge.gif: picture is 65535 pixels wide; at most 32768 are supported"},
    {"BmpHeaderClaimsTall", [](const TempFolder &f) { f.CopyFixture("tall-huge.bmp"); }, {"tall-huge.bmp"},
        "tesselka-cli: tall-huge.bmp: picture is 20000 x 65535 pixels, 5000 MB decoded; at most 2048 MB are supported"},
    {"GifHeaderClaimsTall", [](const TempFolder &f) { f.CopyFixture("tall-huge.gif"); }, {"tall-huge.gif"},
        "tesselka-cli: tall-huge.gif: picture is 20000 x 65535 pixels; at most 268435455 are supported in a GIF"},
    {"TooWide",             [](const TempFolder &f) { f.CopyFixture("too-wide.png"); }, {"too-wide.png"},
        "tesselka-cli: too-wide.png: picture is 40000 pixels wide; at most 32768 are supported"},
    {"TooLarge",            [](const TempFolder &f) { f.CopyFixture("too-large.png"); }, {"too-large.png"},
        "tesselka-cli: too-large.png: picture is 30000 x 30000 pixels, 3434 MB decoded; at most 2048 MB are supported"},
    {"OutputFolderMissing", [](const TempFolder &f) { f.CopyFixture("3x2.bmp"); }, {"-o", "nowhere/t.html", "3x2.bmp"},
        "tesselka-cli: 3x2.bmp: cannot write nowhere/t.html: "},
    {"OutputIsAFolder",     [](const TempFolder &f) {
                                f.CopyFixture("3x2.bmp");
                                fs::create_directory(f.Path() / "3x2.html"); }, {"3x2.bmp"},
        "tesselka-cli: 3x2.bmp: cannot write 3x2.html: it is a folder"},
    {"OutputOptionIsAFolder", [](const TempFolder &f) {
                                f.CopyFixture("3x2.bmp");
                                fs::create_directory(f.Path() / "out"); }, {"-o", "out", "3x2.bmp"},
        "tesselka-cli: 3x2.bmp: cannot write out: it is a folder"},
    {"OutputLinkLoop",      [](const TempFolder &f) {
                                f.CopyFixture("3x2.bmp");
                                fs::create_symlink("loop.html", f.Path() / "loop.html"); }, {"-o", "loop.html", "3x2.bmp"},
        "tesselka-cli: 3x2.bmp: cannot write loop.html: too many levels of symbolic links"},
    {"OutputPathTooLong",   [](const TempFolder &f) { f.CopyFixture("3x2.bmp"); }, {"-o", std::string(4200, 'x'), "3x2.bmp"},
        "tesselka-cli: 3x2.bmp: cannot write xxxxxxxx"},
    {"PictureNamedHtml",    [](const TempFolder &f) { f.CopyFixture("3x2.bmp", "x.html"); }, {"x.html"},
        "tesselka-cli: x.html: the HTML file x.html would replace the picture itself"},
    {"OutputIsThePicture",  [](const TempFolder &f) { f.CopyFixture("3x2.bmp"); }, {"-o", "./3x2.bmp", "3x2.bmp"},
        "tesselka-cli: 3x2.bmp: the HTML file ./3x2.bmp would replace the picture itself"},
};
// clang-format on

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class Failures : public testing::TestWithParam<FailureCase>
{ };

TEST_P(Failures, SayWhyInOneLineAndLeaveTheFolderAsItWas)
{
    const FailureCase &c = GetParam();
    TempFolder folder;
    c.prepare(folder);
    const auto before = Snapshot(folder.Path());

    const CliResult run = RunCli(c.args, folder.Path());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_THAT(lines[0], testing::StartsWith(c.message));
    EXPECT_GT(lines[0].size(), std::string_view(c.message).size() - 1) << "no reason given";
    EXPECT_EQ(run.err.back(), '\n');
    // Every file as it was, older tables included, and no temporary file left.
    EXPECT_EQ(Snapshot(folder.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Pictures, Failures, testing::ValuesIn(kFailures),
                         [](const auto &row) { return std::string(row.param.name); });

// Permissions bind everyone but root, and the tests may run as root: then the program runs as
// "nobody", which needs the scratch folder open to it and the program itself reachable.
class AnotherUser
{
public:
    static constexpr int kNobody = 65534;

    // Why the program cannot run as nobody on `folder`, or empty when nothing is in the way (or
    // the test does not run as root and needs no other user).
    static std::string Obstacle(const TempFolder &folder)
    {
        if (geteuid() != 0)
            return {};
        for (const fs::path &start : {fs::path(TESSELKA_CLI_PATH), folder.Path().parent_path()}) {
            for (fs::path at = start; at != at.root_path(); at = at.parent_path()) {
                std::error_code ec;
                if ((fs::status(at, ec).permissions() & fs::perms::others_exec) == fs::perms::none)
                    return "nobody cannot reach " + at.string();
            }
        }
        return {};
    }
    static ChildSetup Setup(const TempFolder &folder)
    {
        if (geteuid() != 0)
            return {};
        fs::permissions(folder.Path(), fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        return {.fileSizeLimit = -1, .user = kNobody};
    }
};

struct PermissionCase
{
    const char *name;
    const char *locked; // in the folder: made unreadable (a file) or unwritable (a folder)
    std::vector<std::string> args;
    const char *message; // the whole of stderr
};

// clang-format off
const PermissionCase kPermissions[] = {
    {"PictureUnreadable",   "locked.bmp", {"locked.bmp"},
        "tesselka-cli: locked.bmp: cannot read picture: permission denied\n"},
    {"OutputFolderLocked",  "out",        {"-o", "out/t.html", "3x2.bmp"},
        "tesselka-cli: 3x2.bmp: cannot write out/t.html: permission denied\n"},
    {"PictureFolderLocked", "pictures",   {"pictures/3x2.bmp"},
        "tesselka-cli: pictures/3x2.bmp: cannot write pictures/3x2.html: permission denied\n"},
};
// clang-format on

void PrintTo(const PermissionCase &c, std::ostream *out)
{
    *out << c.name;
}

class Permissions : public testing::TestWithParam<PermissionCase>
{ };

TEST_P(Permissions, AreReportedAndNothingIsWritten)
{
    const PermissionCase &c = GetParam();
    TempFolder folder;
    if (const std::string obstacle = AnotherUser::Obstacle(folder); !obstacle.empty())
        GTEST_SKIP() << obstacle;
    folder.CopyFixture("3x2.bmp");
    folder.CopyFixture("3x2.bmp", "locked.bmp");
    folder.CopyFixture("3x2.bmp", "pictures/3x2.bmp");
    fs::create_directory(folder.Path() / "out");
    WriteFileBytes(folder.Path() / "out/t.html", "the older table\r\n");
    const auto before = Snapshot(folder.Path());
    const fs::path locked = folder.Path() / c.locked;
    const fs::perms open = fs::status(locked).permissions();
    // A folder that can be listed and entered but not written; a file that cannot be read.
    fs::permissions(locked,
                    fs::is_directory(locked) ? fs::perms::owner_read | fs::perms::owner_exec
                            | fs::perms::others_read | fs::perms::others_exec
                                             : fs::perms::none);
    const ChildSetup setup = AnotherUser::Setup(folder);

    const CliResult run = RunCli(c.args, folder.Path(), StderrTo::Pipe, setup);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
    fs::permissions(locked, open);
    EXPECT_EQ(Snapshot(folder.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Files, Permissions, testing::ValuesIn(kPermissions),
                         [](const auto &row) { return std::string(row.param.name); });

// --- Damaged pictures ---------------------------------------------------------------------------

// Lines of `text`, each of which must name one of `pictures`: every picture gets exactly one line
// on one of the two streams, so a picture that crashed the program or printed twice shows.
std::map<std::string, std::string> LinesByPicture(const std::string &text,
                                                  const std::string &prefix,
                                                  const std::vector<std::string> &pictures)
{
    std::map<std::string, std::string> byPicture;
    for (const std::string &line : Lines(text)) {
        bool named = false;
        for (const std::string &picture : pictures) {
            if (line.starts_with(prefix + picture + (prefix.empty() ? " -> " : ": "))) {
                EXPECT_TRUE(byPicture.emplace(picture, line).second) << "twice: " << line;
                named = true;
            }
        }
        EXPECT_TRUE(named) << "a line that names no picture: " << line;
    }
    return byPicture;
}

struct DamageCase
{
    const char *name;
    const char *fixture;
    // Cuts that leave all that the run reads: the end of a GIF after its first image.
    std::size_t wholeFrom;
};

// clang-format off
const DamageCase kDamages[] = {
    {"Bmp",          "3x2.bmp",          0},
    {"Gif",          "3x2.gif",          47}, // all but the trailer
    {"GifAnimated",  "animated.gif",     70}, // the first frame and its terminator
    {"Jpeg",         "grey-blocks.jpg",  0},
    {"JpegExif",     "exif-rotated.jpg", 0},
    {"Png",          "alpha.png",        0},
};
// clang-format on

void PrintTo(const DamageCase &c, std::ostream *out)
{
    *out << c.name;
}

class DamagedPictures : public testing::TestWithParam<DamageCase>
{ };

// Cut at every length: each is refused with a line of its own naming it, its older table is kept,
// and the batch goes on to the end, where the whole picture still converts.
TEST_P(DamagedPictures, CutAnywhereAreRefusedOneByOne)
{
    const DamageCase &c = GetParam();
    TempFolder folder;
    const std::string whole = ReadFileBytes(FixturePath(c.fixture));
    const std::string extension = fs::path(c.fixture).extension().string();
    std::vector<std::string> cut;
    std::vector<std::string> args;
    for (std::size_t size = 1; size < (c.wholeFrom ? c.wholeFrom : whole.size()); ++size) {
        const std::string name = "cut-" + std::to_string(size) + extension;
        WriteFileBytes(folder.Path() / name, whole.substr(0, size));
        WriteFileBytes(folder.Path() / ("cut-" + std::to_string(size) + ".html"), "older\r\n");
        cut.push_back(name);
        args.push_back(name);
    }
    folder.CopyFixture(c.fixture, "whole" + extension);
    args.push_back("whole" + extension);
    const auto before = Snapshot(folder.Path());

    const CliResult run = RunCli(args, folder.Path());

    EXPECT_EQ(run.exitCode, 1);
    const auto failures = LinesByPicture(run.err, "tesselka-cli: ", cut);
    EXPECT_EQ(failures.size(), cut.size());
    for (const auto &[picture, line] : failures)
        EXPECT_THAT(line,
                    testing::StartsWith("tesselka-cli: " + picture + ": cannot read picture: "));
    EXPECT_THAT(run.out, testing::StartsWith("whole" + extension + " -> whole.html: "));
    auto after = Snapshot(folder.Path());
    EXPECT_EQ(after.erase("whole.html"), 1u);
    EXPECT_EQ(after, before);
}

// Every byte inverted in turn, header and data alike, converted several at once: each picture
// either converts or is refused, in one line either way, and only a converted one gets a table.
TEST_P(DamagedPictures, FlippedAnywhereConvertOrAreRefusedInOneLine)
{
    const DamageCase &c = GetParam();
    TempFolder folder;
    const std::size_t size = ReadFileBytes(FixturePath(c.fixture)).size();
    const std::string extension = fs::path(c.fixture).extension().string();
    std::vector<std::string> pictures;
    std::vector<std::string> args = {"-j", "4"};
    for (std::size_t at = 0; at < size; ++at) {
        const std::string name = "flip-" + std::to_string(at) + extension;
        WriteFileBytes(folder.Path() / name, FlippedBytes(c.fixture, at));
        pictures.push_back(name);
        args.push_back(name);
    }

    const CliResult run = RunCli(args, folder.Path());

    const auto converted = LinesByPicture(run.out, "", pictures);
    const auto refused = LinesByPicture(run.err, "tesselka-cli: ", pictures);
    EXPECT_EQ(converted.size() + refused.size(), pictures.size());
    EXPECT_EQ(run.exitCode, refused.empty() ? 0 : 1);
    EXPECT_FALSE(refused.empty()) << "no flipped byte was noticed";
    for (const std::string &picture : pictures) {
        const fs::path table = folder.Path() / fs::path(picture).replace_extension(".html");
        EXPECT_EQ(fs::exists(table), converted.contains(picture)) << picture;
    }
    for (const auto &entry : fs::directory_iterator(folder.Path()))
        EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedPictures, testing::ValuesIn(kDamages),
                         [](const auto &row) { return std::string(row.param.name); });

// --- Output that fails half-way -----------------------------------------------------------------

// A write that fails in the middle of the table, as on a full disk: the file-size limit lets the
// first bytes of the page through and fails the rest with EFBIG. The older table stays as it was,
// the temporary file goes, and the next picture of the batch still converts.
TEST(Output, FailingHalfWayKeepsTheOlderTableAndLeavesNoTemporaryFile)
{
    TempFolder folder;
    // 100 x 100 distinct colours: 10000 cells of some 50 bytes, far above the limit.
    SavePng(folder.Path() / "big.png", 100, 100, [](int x, int y) {
        return static_cast<std::uint32_t>(x << 16 | y << 8 | (x * 7 + y) % 256);
    });
    const std::string older = "the older table\r\n" + std::string(1000, 'x') + "\r\n";
    WriteFileBytes(folder.Path() / "big.html", older);
    fs::create_directory(folder.Path() / "out");
    WriteFileBytes(folder.Path() / "out/page.html", older);
    folder.CopyFixture("3x2.bmp");
    ChildSetup setup;
    setup.fileSizeLimit = 64 * 1024;

    struct Case
    {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{"big.png", "3x2.bmp"}, "tesselka-cli: big.png: cannot write big.html: file too large\n"},
        {{"-o", "out/page.html", "big.png"},
         "tesselka-cli: big.png: cannot write out/page.html: file too large\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const CliResult run = RunCli(c.args, folder.Path(), StderrTo::Pipe, setup);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(ReadFileBytes(folder.Path() / "big.html"), older);
        EXPECT_EQ(ReadFileBytes(folder.Path() / "out/page.html"), older);
        for (const auto &entry : fs::recursive_directory_iterator(folder.Path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
    EXPECT_EQ(ReadFileBytes(folder.Path() / "3x2.html"), ReadFileBytes(FixturePath("3x2.html")));
}

// --- Usage, help, version -----------------------------------------------------------------------

class UsageExit : public testing::TestWithParam<UsageErrorCase>
{ };

TEST_P(UsageExit, PrintsTheReasonAndAHintAndExits2)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp", "a.bmp"); // so that a run that went ahead would leave a table

    const CliResult run = RunCli(GetParam().args, folder.Path());

    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              std::string("tesselka-cli: ") + GetParam().message
                  + "\nTry 'tesselka-cli --help' for more information.\n");
    EXPECT_FALSE(fs::exists(folder.Path() / "a.html"));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, UsageExit, testing::ValuesIn(kUsageErrors),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(HelpAndVersion, PrintToStdoutAndExit0)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    struct Case
    {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"--help"}, std::string(CliUsage())},
        {{"-h", "3x2.bmp"}, std::string(CliUsage())},
        {{"--version"}, "tesselka-cli " TESSELKA_VERSION "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.front());
        const CliResult run = RunCli(c.args, folder.Path());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
    EXPECT_FALSE(fs::exists(folder.Path() / "3x2.html")) << "help converted a picture";
}

// --- The progress bar ---------------------------------------------------------------------------

// What a terminal shows on its last line after `output`: a carriage return moves back to the
// start of the line, and what follows overwrites what was there.
std::string ShownLine(const std::string &output)
{
    std::string line;
    std::size_t column = 0;
    for (const char ch : output) {
        if (ch == '\n') {
            line.clear();
            column = 0;
        } else if (ch == '\r') {
            column = 0;
        } else {
            if (column < line.size())
                line[column] = ch;
            else
                line += ch;
            ++column;
        }
    }
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

TEST(ProgressBar, IsDrawnOnATerminalAndErasedAtTheEnd)
{
    TempFolder folder;
    folder.CopyFixture("priority.bmp");

    const CliResult run = RunCli({"priority.bmp"}, folder.Path(), StderrTo::Terminal);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, SummaryFor("priority.bmp", "priority.html", 3));
    // The five passes of the default options end at 100; the bar is full then.
    EXPECT_THAT(run.err, testing::HasSubstr("\r[" + std::string(50, '#') + "] 100%"));
    EXPECT_THAT(run.err, testing::HasSubstr("]   0%"));
    // Erased: nothing of it is left on the screen, and the cursor is back at the line's start.
    EXPECT_EQ(ShownLine(run.err), "");
    EXPECT_EQ(run.err.back(), '\r');
    EXPECT_EQ(run.err.find('\n'), std::string::npos);
}

TEST(ProgressBar, IsRedrawnOnlyWhenItMoves)
{
    TempFolder folder;
    // 200 rows: the table pass alone calls for its width 200 times, mostly unchanged.
    SavePng(folder.Path() / "tall.png", 2, 200, [](int, int) { return 0x0A141Eu; });

    const CliResult run = RunCli({"tall.png"}, folder.Path(), StderrTo::Terminal);

    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> draws;
    for (std::size_t at = run.err.find("\r["); at != std::string::npos;
         at = run.err.find("\r[", at + 1))
        draws.push_back(run.err.substr(at, 58));
    ASSERT_FALSE(draws.empty());
    EXPECT_LE(draws.size(), 102u) << "the bar was drawn again without moving";
    for (std::size_t i = 1; i < draws.size(); ++i)
        EXPECT_NE(draws[i], draws[i - 1]);
}

TEST(ProgressBar, IsNotDrawnWhenQuietOrIntoAPipe)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");

    const CliResult quiet = RunCli({"--quiet", "3x2.bmp"}, folder.Path(), StderrTo::Terminal);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");

    const CliResult piped = RunCli({"3x2.bmp"}, folder.Path(), StderrTo::Pipe);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");
}

TEST(ProgressBar, IsErasedBeforeAFailureIsReported)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp", "x.html");

    const CliResult run = RunCli({"x.html"}, folder.Path(), StderrTo::Terminal);

    EXPECT_EQ(run.exitCode, 1);
    // The terminal turns "\n" into "\r\n"; what matters is that the line reads clean.
    const std::size_t line = run.err.find("tesselka-cli: x.html: ");
    ASSERT_NE(line, std::string::npos) << run.err;
    EXPECT_EQ(ShownLine(run.err.substr(0, line)), "");
}

// --- Pictures that never end, memory that runs out ----------------------------------------------

// A FIFO without a writer, an endless device and a sparse file larger than any picture: each is
// refused at once by its reason, before a byte is read, and the batch goes on. (Before, the FIFO
// blocked the open for good and /dev/zero grew the program by gigabytes.) The folder is not
// snapshotted: reading the FIFO would block the test itself.
TEST(EndlessPictures, AreRefusedBeforeReadingAndTheBatchGoesOn)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    ASSERT_EQ(mkfifo((folder.Path() / "pipe.bmp").c_str(), 0600), 0);
    WriteFileBytes(folder.Path() / "sparse.bmp", "BM");
    fs::resize_file(folder.Path() / "sparse.bmp", 2500ull << 20);

    const CliResult run = RunCli({"pipe.bmp", "/dev/zero", "sparse.bmp", "3x2.bmp"}, folder.Path());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.err),
              (std::vector<std::string>{
                  "tesselka-cli: pipe.bmp: cannot read picture: it is not a regular file",
                  "tesselka-cli: /dev/zero: cannot read picture: it is not a regular file",
                  "tesselka-cli: sparse.bmp: cannot read picture: the file is 2500 MB, larger "
                  "than any picture the loader takes (at most 2112 MB)"}));
    EXPECT_EQ(run.out, "3x2.bmp -> 3x2.html: 4 cells, 266 bytes\n");
    EXPECT_TRUE(fs::exists(folder.Path() / "3x2.html"));
    EXPECT_FALSE(fs::exists(folder.Path() / "pipe.html"));
}

// Under `ulimit -v` no thread may be able to start and large allocations fail: a picture that
// does not fit says so and the next one converts, with and without -j; nothing hangs in a
// conversion that waits for worker threads, nothing aborts. AddressSanitizer cannot run under
// an address-space limit.
#if !defined(__SANITIZE_ADDRESS__)
TEST(MemoryLimits, APictureThatDoesNotFitUnderUlimitSaysSo)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    {
        // 6000 x 6000: 144 MB decoded and 432 MB of run state, far past the limit below.
        SavePng(folder.Path() / "large.png", 6000, 6000, [](int, int) { return 0xC86432u; });
    }
    ChildSetup setup;
    setup.addressSpaceLimit = 300ll << 20;
    for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "-j 2" : "one at a time");
        std::vector<std::string> args = {"large.png", "3x2.bmp"};
        if (parallel)
            args.insert(args.begin(), {"-j", "2"});
        const CliResult run = RunCli(args, folder.Path(), StderrTo::Pipe, setup);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err, "tesselka-cli: large.png: not enough memory for a 6000 x 6000 picture\n");
        EXPECT_EQ(run.out, "3x2.bmp -> 3x2.html: 4 cells, 266 bytes\n");
        EXPECT_FALSE(fs::exists(folder.Path() / "large.html"));
    }
}

// Two pictures that each fit under `ulimit -v` but not both at once: with -j 2 the second waits
// for the first instead of failing, as each would convert alone. The limit is found for this
// build: the least that converts one of them alone, and room for the second job's thread and
// file, not for its run (144 MB: the decoders write into the grid, so a run holds no decoded
// picture of its own beside it, and 100 MB more than one run needs must leave the second out).
void ExpectJobsThatDoNotFitAtOnceToConvert(const std::vector<std::string> &options, int width,
                                           int height,
                                           const std::function<std::uint32_t(int, int)> &color,
                                           long long marginMegabytes = 100)
{
    TempFolder folder;
    for (const char *name : {"a.png", "b.png"})
        SavePng(folder / name, width, height, color);
    const auto converts = [&](std::vector<std::string> args, long long limit) {
        ChildSetup setup;
        setup.addressSpaceLimit = limit;
        args.insert(args.begin(), {"-q", "--threads", "1"});
        args.insert(args.begin(), options.begin(), options.end());
        return RunCli(args, folder.Path(), StderrTo::Pipe, setup);
    };
    long long fails = 64ll << 20;
    long long fits = 2048ll << 20;
    ASSERT_EQ(converts({"-o", "/dev/null", "a.png"}, fits).exitCode, 0);
    while (fits - fails > (8ll << 20)) {
        const long long middle = (fails + fits) / 2;
        (converts({"-o", "/dev/null", "a.png"}, middle).exitCode == 0 ? fits : fails) = middle;
    }

    const CliResult run = converts({"-j", "2", "a.png", "b.png"}, fits + (marginMegabytes << 20));

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(folder / "a.html"));
    EXPECT_TRUE(fs::exists(folder / "b.html"));
}

TEST(MemoryLimits, JobsThatDoNotFitAtOnceWaitForEachOther)
{
    // 144 MB of run state each.
    ExpectJobsThatDoNotFitAtOnceToConvert({}, 4000, 3000, [](int, int) { return 0x808080u; });
}

// The same with --exact on two-colour noise, whose tiling asks for most of its memory as it
// counts corners and chords, after the run has taken its grid: both grids fit at once, the two
// tilings do not, and a job that runs short while the other holds memory is tried again once it
// is alone. The margin leaves room for the second job's thread and its malloc arena (64 MB of
// address space), which stay after it ends.
TEST(MemoryLimits, ExactJobsThatDoNotFitAtOnceConvertOneAfterTheOther)
{
    const auto noise = [](int x, int y) {
        const std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u
            ^ static_cast<std::uint32_t>(y) * 40503u;
        return (h >> 13 & 1) != 0 ? 0xFFFFFFu : 0u;
    };
    ExpectJobsThatDoNotFitAtOnceToConvert({"--exact"}, 3000, 3000, noise, 150);
}
#endif

// --- Stopping -----------------------------------------------------------------------------------

TEST(Stop, TermDuringARunWritesNothingAndEndsByTheSignal)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    // Nine million pixels: the run yields to its host every few thousand of them, far sooner
    // than it could finish.
    SavePng(folder.Path() / "large.png", 3000, 3000, [](int, int) { return 0xC86432u; });

    // On a terminal the bar appears as the run begins, before the picture loads: a signal sent
    // after it lands inside the run, never between two pictures.
    RunningCli cli({"large.png", "3x2.bmp"}, folder.Path(), StderrTo::Terminal);
    ASSERT_TRUE(cli.WaitForErr("\r["));
    cli.Signal(SIGTERM);
    const CliResult run = cli.Finish();

    // Ended by the signal, as a calling script must see it, after saying which picture stopped,
    // on a line of its own.
    EXPECT_EQ(run.termSignal, SIGTERM);
    const std::string line = "tesselka-cli: large.png: the conversion was stopped\r\n";
    ASSERT_THAT(run.err, testing::EndsWith(line));
    EXPECT_EQ(ShownLine(run.err.substr(0, run.err.size() - line.size())), "");
    EXPECT_EQ(run.out, "");
    // No table for the stopped picture, no temporary file, and the picture after it not begun.
    EXPECT_THAT(Snapshot(folder.Path()),
                testing::UnorderedElementsAre(testing::Key("3x2.bmp"), testing::Key("large.png")));
}

// A picture of distinct colours, whose table pass writes one cell per pixel for a while.
void SaveNoise(const fs::path &path, int width, int height)
{
    SavePng(path, width, height, [](int x, int y) {
        return static_cast<std::uint32_t>(x % 256 << 16 | y % 256 << 8 | (x * 7 + y * 13) % 256);
    });
}

// Whether process `pid` is stopped (SIGSTOP), from its state in /proc.
bool IsStopped(int pid)
{
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t state = stat.rfind(')');
    return state != std::string::npos && stat.size() > state + 2 && stat[state + 2] == 'T';
}

// Whether process `pid` has a file open in `folder` other than `picture`: the page being written.
bool WritesIntoFolder(int pid, const fs::path &folder, const std::string &picture)
{
    const std::string inFolder = fs::canonical(folder).string() + "/";
    std::error_code ec;
    for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (!ec && target.starts_with(inFolder) && target != inFolder + picture)
            return true;
    }
    return false;
}

// Freezes the run at a moment when it writes its page, and leaves it stopped (SIGSTOP).
// Returns false when the run ended without such a moment being caught.
bool StopWhileWritingThePage(RunningCli &cli, const fs::path &folder, const std::string &picture)
{
    for (int attempt = 0; attempt < 20000; ++attempt) {
        cli.Signal(SIGSTOP);
        while (!IsStopped(cli.Pid())) {
            if (!fs::exists("/proc/" + std::to_string(cli.Pid()) + "/fd"))
                return false;
            usleep(100);
        }
        if (WritesIntoFolder(cli.Pid(), folder, picture))
            return true;
        cli.Signal(SIGCONT);
        usleep(1000);
    }
    return false;
}

// The names in `folder` and the older page's bytes: what a stopped or killed run must leave.
std::vector<std::string> NamesAndPage(const fs::path &folder)
{
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    left.push_back(ReadFileBytes(folder / "noise.html"));
    return left;
}

// Killed in the middle of writing its page, as by kill -9 or the OOM killer, the run leaves
// nothing behind: the older page is as it was and no temporary file stays.
TEST(Stop, KillWhileThePageIsWrittenLeavesNothingBehind)
{
    TempFolder folder;
    SaveNoise(folder.Path() / "noise.png", 1200, 1200);
    WriteFileBytes(folder.Path() / "noise.html", "the older table\r\n");

    RunningCli cli({"-q", "noise.png"}, folder.Path());
    ASSERT_TRUE(StopWhileWritingThePage(cli, folder.Path(), "noise.png"));
    cli.Signal(SIGKILL);
    const CliResult run = cli.Finish();

    EXPECT_EQ(run.termSignal, SIGKILL);
    EXPECT_THAT(NamesAndPage(folder.Path()),
                testing::ElementsAre("noise.html", "noise.png", "the older table\r\n"));
}

// Two stop signals in a row while the page is written: the program ends at once, by the signal,
// and still leaves nothing behind.
TEST(Stop, TwoSignalsInARowLeaveNothingBehind)
{
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        TempFolder folder;
        SaveNoise(folder.Path() / "noise.png", 1200, 1200);
        WriteFileBytes(folder.Path() / "noise.html", "the older table\r\n");

        RunningCli cli({"-q", "noise.png"}, folder.Path());
        ASSERT_TRUE(StopWhileWritingThePage(cli, folder.Path(), "noise.png"));
        cli.Signal(signalNumber);
        cli.Signal(SIGCONT);
        cli.Signal(signalNumber);
        const CliResult run = cli.Finish();

        EXPECT_EQ(run.termSignal, signalNumber);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(NamesAndPage(folder.Path()),
                    testing::ElementsAre("noise.html", "noise.png", "the older table\r\n"));
    }
}

} // namespace
} // namespace tesselka::test
