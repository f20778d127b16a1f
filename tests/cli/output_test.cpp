// tesselka-cli end to end, run as a script runs it, on the fixture pictures of tests/data.
// Where the table goes, and a table that fails half-way.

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

} // namespace
} // namespace tesselka::test
