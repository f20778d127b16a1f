// tesselka-cli end to end, run as a script runs it, on the fixture pictures of tests/data.
// Pictures of one batch whose tables would be one file.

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

} // namespace
} // namespace tesselka::test
