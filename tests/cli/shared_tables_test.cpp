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
     {"tesselka-cli: a.gif: the HTML file a.html would replace the table of a.bmp; --keep-extension writes a.gif.html instead",
      "tesselka-cli: a.png: the HTML file a.html would replace the table of a.bmp; --keep-extension writes a.png.html instead"},
     "priority.html"},
    {"SpelledOtherwise", [](const TempFolder &f) { fs::create_directory(f.Path() / "sub"); },
     {"a.gif", "./a.bmp", "sub/../a.png"},
     {Line(SummaryFor("a.gif", "a.html", 4, "3x2.html"))},
     {"tesselka-cli: ./a.bmp: the HTML file ./a.html would replace the table of a.gif; --keep-extension writes ./a.bmp.html instead",
      "tesselka-cli: sub/../a.png: the HTML file sub/../a.html would replace the table of a.gif; --keep-extension writes sub/../a.png.html instead"},
     "3x2.html"},
    {"ThroughALink", [](const TempFolder &f) {
                         fs::create_symlink("a.html", f.Path() / "b.html");
                         f.CopyFixture("3x2.bmp", "b.bmp"); },
     {"a.png", "b.bmp"},
     {Line(SummaryFor("a.png", "a.html", 4, "alpha.html"))},
     {"tesselka-cli: b.bmp: the HTML file b.html would replace the table of a.png; --keep-extension writes b.bmp.html instead"},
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
    // A file that is no picture at all, as the table of an earlier run, fails alone and is no
    // picture of the batch: the picture whose table it is converts again. An empty one too.
    {"EarlierTableIsNoPicture", [](const TempFolder &f) { f.CopyFixture("3x2.html", "a.html"); },
     {"a.html", "a.bmp"},
     {Line(SummaryFor("a.bmp", "a.html", 3, "priority.html"))},
     {"tesselka-cli: a.html: cannot read picture: not a BMP, GIF, JPEG, PNG or WebP picture"},
     "priority.html"},
    {"EmptyFileIsNoPicture", [](const TempFolder &f) { WriteFileBytes(f.Path() / "a.html", ""); },
     {"a.bmp", "./a.html"},
     {Line(SummaryFor("a.bmp", "a.html", 3, "priority.html"))},
     {"tesselka-cli: ./a.html: cannot read picture: the file is empty"},
     "priority.html"},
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

// --keep-extension: a table for each picture of one name, also into a folder, and a second run
// over everything in the folder (its tables among the IMAGEs) converts the pictures again.
TEST(KeepExtension, GivesPicturesOfOneNameATableEach)
{
    for (const bool intoFolder : {false, true}) {
        SCOPED_TRACE(intoFolder ? "-O out" : "beside");
        TempFolder folder;
        folder.CopyFixture("priority.bmp", "a.bmp");
        folder.CopyFixture("3x2.gif", "a.gif");
        fs::create_directory(folder.Path() / "out");
        std::vector<std::string> args = {"--keep-extension", "a.bmp", "a.gif"};
        if (intoFolder)
            args.insert(args.begin(), {"-O", "out"});
        const std::string where = intoFolder ? "out/" : "";

        const CliResult first = RunCli(args, folder.Path());
        EXPECT_EQ(first.exitCode, 0) << first.err;
        EXPECT_EQ(first.out, SummaryFor("a.bmp", where + "a.bmp.html", 3, "priority.html")
                      + SummaryFor("a.gif", where + "a.gif.html", 4, "3x2.html"));
        EXPECT_EQ(ReadFileBytes(folder.Path() / (where + "a.bmp.html")), ReadFileBytes(FixturePath("priority.html")));
        EXPECT_EQ(ReadFileBytes(folder.Path() / (where + "a.gif.html")), ReadFileBytes(FixturePath("3x2.html")));
        EXPECT_FALSE(fs::exists(folder.Path() / (where + "a.html")));
    }
    TempFolder folder;
    folder.CopyFixture("priority.bmp", "a.bmp");
    folder.CopyFixture("3x2.gif", "a.gif");
    ASSERT_EQ(RunCli({"--keep-extension", "a.bmp", "a.gif"}, folder.Path()).exitCode, 0);
    const CliResult again
        = RunCli({"--keep-extension", "a.bmp", "a.bmp.html", "a.gif", "a.gif.html"}, folder.Path());
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.out, SummaryFor("a.bmp", "a.bmp.html", 3, "priority.html")
                  + SummaryFor("a.gif", "a.gif.html", 4, "3x2.html"));
    EXPECT_THAT(Lines(again.err),
                testing::ElementsAre(
                    "tesselka-cli: a.bmp.html: cannot read picture: not a BMP, GIF, JPEG, PNG or WebP picture",
                    "tesselka-cli: a.gif.html: cannot read picture: not a BMP, GIF, JPEG, PNG or WebP picture"));

    // Pictures of one whole name from two folders share a table in -O DIR either way: no hint.
    folder.CopyFixture("3x2.bmp", "x/a.bmp");
    folder.CopyFixture("3x2.bmp", "y/a.bmp");
    fs::create_directory(folder.Path() / "out");
    const CliResult folders = RunCli({"-O", "out", "x/a.bmp", "y/a.bmp"}, folder.Path());
    EXPECT_EQ(folders.err, "tesselka-cli: y/a.bmp: the HTML file out/a.html would replace the table of x/a.bmp\n");
}

} // namespace
} // namespace tesselka::test
