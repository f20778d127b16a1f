// tesselka-cli end to end, run as a script runs it, on the fixture pictures of tests/data.
// Several pictures in one run, at once with -j, and quiet.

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

// --- Several pictures, and quiet ----------------------------------------------------------------

TEST(Batch, ConvertsEveryPictureInOrder)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    folder.CopyFixture("priority.bmp");
    folder.CopyFixture("alpha.png");

    // The run starts inside the folder, so bare names find the pictures and the messages repeat
    // them without a path. The order given is not the sorted one, so a run that sorted its
    // arguments would fail below.
    const CliResult run = RunCli({"priority.bmp", "3x2.bmp", "alpha.png"}, folder.Path());

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // Comparing the whole output as one string checks the order of the lines as well as their
    // words.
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

    // A picture that cannot be read comes first and another stands between two good ones, so both
    // a failure at the start and one in the middle must let the run go on.
    const CliResult run
        = RunCli({"missing.bmp", "3x2.bmp", "gone.gif", "priority.bmp"}, folder.Path());

    // One failed picture is enough for exit code 1, even though the other pages are written.
    EXPECT_EQ(run.exitCode, 1);
    // ElementsAre minds the order: without -j the pictures run one at a time, so the failures are
    // told in the order of the arguments.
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
    // Even numbers copy priority.bmp, with 3 cells, and odd ones 3x2.bmp, with 4, so a page
    // written under a neighbour's name shows in its bytes. With a missing picture at either end,
    // eight pictures share three jobs.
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
    // The lines may come in any order, but each must be whole: two lines run together would match
    // none of the expected ones.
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
        // Damaged and whole pictures alternate, six of each for four jobs, so that a damaged one
        // is likely to load beside a whole one.
        if (i % 2 == 0) {
            // The damaged files all come from the same call, so one text for libjpeg's complaint
            // fits all of them and only the name differs.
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
        // Lines gives the lines without their line feeds, while SummaryFor ends in one; left on,
        // it would keep the lines from matching.
        expectedOut.back().pop_back(); // the line feed
        EXPECT_EQ(ReadFileBytes(folder.Path() / page), ReadFileBytes(FixturePath("grey-blocks.html")));
    }
    // Both lists must match completely. A whole picture blamed for another's damage would add a
    // line to the errors and lose one from the output; a damage message that got lost would do the
    // reverse.
    EXPECT_THAT(Lines(run.err), testing::UnorderedElementsAreArray(expectedErr));
    EXPECT_THAT(Lines(run.out), testing::UnorderedElementsAreArray(expectedOut));
}

// A picture of one colour is one cell, and its line says so in the singular.
TEST(Batch, OneCellIsNotCells)
{
    TempFolder folder;
    // The function ignores the position, so all 15 pixels have the same colour and merge into a
    // single cell.
    SavePng(folder / "plain.png", 5, 3, [](int, int) { return 0x0A141Eu; });

    const CliResult run = RunCli({"plain.png"}, folder.Path());

    EXPECT_EQ(run.exitCode, 0);
    // This page has no fixture to compare with, so the expected size is taken from the file the
    // run has just written.
    EXPECT_EQ(run.out, Summary("plain.png", "plain.html", 1, fs::file_size(folder / "plain.html")));
}

TEST(Batch, QuietPrintsNothingButFailures)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");

    const CliResult run = RunCli({"-q", "3x2.bmp", "missing.bmp"}, folder.Path());

    // Quiet silences the summary lines but changes neither the exit code nor the errors, and the
    // good picture's page is still written, as the last check shows.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tesselka-cli: missing.bmp: cannot read picture: no such file\n");
    EXPECT_EQ(ReadFileBytes(folder.Path() / "3x2.html"), ReadFileBytes(FixturePath("3x2.html")));
}

} // namespace
} // namespace tesselka::test
