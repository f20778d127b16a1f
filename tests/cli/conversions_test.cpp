// tesselka-cli end to end, run as a script runs it, on the fixture pictures of tests/data.
// Pictures of every format, with options, converted through files and through the standard streams.

#include "cli/cli_options.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/end_to_end.h"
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

// --- Pictures of every format, with options -----------------------------------------------------

struct ConversionCase
{
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // characters that GoogleTest accepts there.
    const char *name;
    const char *picture; // in tests/data, converted beside itself
    // Put before the picture on the command line. An option and its separate value are two
    // elements, as in "--border", "2"; the form with "=" is one.
    std::vector<std::string> options;
    // Rows may share a file, which states that their options or formats make no difference:
    // "3x2.bmp" with and without "--exact" must both give "3x2.html".
    const char *expected; // in tests/data
    // The cell count the summary line must report; it is compared as printed, not counted in the
    // table.
    int cells;
};

// clang-format off
const ConversionCase kConversions[] = {
    {"Bmp",                   "3x2.bmp",          {},                                  "3x2.html",          4},
    {"Gif",                   "3x2.gif",          {},                                  "3x2.html",          4},
    {"LittleQuotesNetscape",  "3x2.bmp",          {"--letters", "little", "--quotes", "--netscape"},
                                                                                        "3x2-little-quotes-netscape.html", 4},
    {"NoCellSizeAndTexts",    "3x2.bmp",          {"--no-cell-size", "--width", "2", "--height", "5", "--border", "2",
                                                   "--cell-spacing", "12", "--cell-padding=31"},
                                                                                        "3x2-no-cell-size.html", 4},
    {"Exact",                 "3x2.bmp",          {"--exact"},                         "3x2.html",          4},
    {"ExactCompact",          "3x2.bmp",          {"--exact", "--compact"},            "3x2-exact-compact.html", 4},
    {"ColspanFirst",          "priority.bmp",     {},                                  "priority.html",     3},
    {"RowspanFirst",          "priority.bmp",     {"--priority", "rowspan"},           "priority-rowspan.html", 3},
    {"JpegExact",             "grey-blocks.jpg",  {},                                  "grey-blocks.html",  4},
    {"JpegExifOrientation",   "exif-rotated.jpg", {},                                  "exif-rotated.html", 2},
    {"GifTransparentIsWhite", "transparent.gif",  {},                                  "transparent.html",  3},
    {"GifFirstFrameOnly",     "animated.gif",     {},                                  "animated.html",     2},
    {"PngOverWhite",          "alpha.png",        {},                                  "alpha.html",        4},
    {"WidestPicture",         "wide-32768.png",   {},                                  "wide-32768.html",  33},

    {"GifTransparentKept",    "transparent.gif",  {"--transparent"},                   "transparent-kept.html", 4},
    {"GifWhiteMadeTransparent", "transparent.gif", {"--transparent-color", "#ffffff"},  "transparent-white-kept.html", 3},
    {"PngTransparentOverBlack", "alpha.png",      {"--transparent", "--background=000000"}, "alpha-transparent-black.html", 4},
    {"PngWhiteBackgroundAsDefault", "alpha.png",  {"--background", "#FFFFFF"},         "alpha.html",        4},
    // A picture without transparent pixels, or a transparent colour it does not hold, changes
    // nothing.
    {"BmpTransparentUnchanged", "3x2.bmp",        {"--transparent"},                   "3x2.html",          4},
    {"JpegTransparentUnchanged", "grey-blocks.jpg", {"--transparent", "--background", "000000"}, "grey-blocks.html", 4},
    {"AbsentTransparentColor", "3x2.bmp",         {"--transparent-color", "FFFFFE"},   "3x2.html",          4},
    {"AbsentTransparentColorExact", "3x2.bmp",    {"--transparent-color", "FFFFFE", "--exact", "--transparent"}, "3x2.html", 4},
};
// clang-format on

void PrintTo(const ConversionCase &c, std::ostream *out)
{
    *out << c.name;
}

// Each row of kConversions runs through both tests below, once with the table written beside the
// picture and once through the standard streams.
class Conversions : public testing::TestWithParam<ConversionCase>
{ };

// Runs in a fresh folder that holds only the picture, so that the listing at the end shows exactly
// what the run added.
TEST_P(Conversions, WriteTheExpectedTableBesideThePicture)
{
    const ConversionCase &c = GetParam();
    TempFolder folder;
    folder.CopyFixture(c.picture);
    // The name the program must choose by itself, since no output is given: "3x2.bmp" becomes
    // "3x2.html".
    const std::string output = fs::path(c.picture).replace_extension(".html").string();
    std::vector<std::string> args = c.options;
    args.emplace_back(c.picture);

    const CliResult run = RunCli(args, folder.Path());

    // The fixture serves twice: its size goes into the expected summary line, and its bytes are
    // compared with the written table.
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
    // One way to route the picture and the table. `args` follows the row's options and includes
    // the picture, or "-" for standard input.
    struct Way
    {
        const char *name;
        std::vector<std::string> args;
        // When set, the picture is opened by the test and handed over as the child's stdin;
        // otherwise stdin is /dev/null.
        bool fromStdin;
        std::string out, err; // with the table's bytes as "TABLE"
        const char *file;     // the table file the run writes, or null
    };
    // The summary repeats the names as they were given, so the picture keeps its file name here
    // and the output reads "-".
    const std::string summary = Summary(c.picture, "-", c.cells, expected.size());
    // Whenever the table takes stdout, the summary is expected on stderr. Only the last way writes
    // a file, so there the summary is back on stdout and stderr must be empty.
    const Way ways[] = {
        {"stdin to stdout", {"-"}, true, "TABLE", Summary("-", "-", c.cells, expected.size()), nullptr},
        {"file to -o -", {"-o", "-", c.picture}, false, "TABLE", summary, nullptr},
        {"file to -o /dev/stdout", {"-o", "/dev/stdout", c.picture}, false, "TABLE",
         Summary(c.picture, "/dev/stdout", c.cells, expected.size()), nullptr},
        {"stdin to a file", {"-o", "t.html", "-"}, true, Summary("-", "t.html", c.cells, expected.size()),
         "", "t.html"},
    };
    // All ways share one folder, so each must leave it as it found it for the next one's listing
    // to hold.
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), way.args.begin(), way.args.end());
        ChildSetup setup;
        // Opened anew for each way, because the child shares the file offset and a descriptor
        // already read would start at the end of the picture.
        const int picture = way.fromStdin ? open((folder / c.picture).c_str(), O_RDONLY) : -1;
        setup.input = picture;
        const CliResult run = RunCli(args, folder.Path(), StderrTo::Pipe, setup);
        // The child had its own copy of the descriptor, so the test still has to close this one.
        if (picture >= 0)
            close(picture);
        EXPECT_EQ(run.exitCode, 0);
        // "TABLE" stands for the fixture's bytes, which are too long to repeat in the rows; other
        // values are compared as they are.
        EXPECT_EQ(run.out, way.out == "TABLE" ? expected : way.out);
        EXPECT_EQ(run.err, way.err);
        if (way.file) {
            EXPECT_EQ(ReadFileBytes(folder / way.file), expected);
            // Removed before the listing below, which allows nothing but the picture.
            fs::remove(folder / way.file);
        }
        EXPECT_THAT(Snapshot(folder.Path()), testing::ElementsAre(testing::Key(c.picture)));
    }
}

// The lambda names each test after its row instead of its index, as in
// Fixtures/Conversions.WriteTheExpectedTableBesideThePicture/Bmp, so a filter keeps working when
// rows are added or moved.
INSTANTIATE_TEST_SUITE_P(Fixtures, Conversions, testing::ValuesIn(kConversions),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tesselka::test
