// tesselka-cli end to end, run as a script runs it, on the fixture pictures of tests/data.
// The progress bar on a terminal.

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

// --- The progress bar ---------------------------------------------------------------------------

// The percentages the bar showed, in the order drawn, and the words after each.
struct Draw
{
    int percent;
    std::string label;
};

std::vector<Draw> Draws(const std::string &err)
{
    std::vector<Draw> draws;
    for (std::size_t at = err.find("\r["); at != std::string::npos; at = err.find("\r[", at + 1)) {
        const std::size_t end = err.find("%", at);
        const std::size_t next = std::min(err.find('\r', at + 1), err.size());
        if (end == std::string::npos || end > next)
            continue;
        std::string label = err.substr(end + 1, next - end - 1);
        label.erase(0, std::min(label.find_first_not_of(' '), label.size()));
        label.erase(std::min(label.find_last_not_of(' ') + 1, label.size()));
        draws.push_back({std::stoi(err.substr(end - 3, 3)), label});
    }
    return draws;
}

TEST(ProgressBar, IsDrawnOnATerminalAndErasedAtTheEnd)
{
    TempFolder folder;
    folder.CopyFixture("priority.bmp");

    const CliResult run = RunCli({"priority.bmp"}, folder.Path(), StderrTo::Terminal);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, SummaryFor("priority.bmp", "priority.html", 3));
    // The five passes of the default options end at 100; the bar is full then. It starts at 1%
    // and never goes back, though a pass's first rows count from its own start.
    EXPECT_THAT(run.err, testing::HasSubstr("\r[" + std::string(50, '#') + "] 100%"));
    const std::vector<Draw> draws = Draws(run.err);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.front().percent, 1);
    for (std::size_t i = 1; i < draws.size(); ++i)
        EXPECT_GE(draws[i].percent, draws[i - 1].percent) << "draw " << i;
    // One picture: nothing to tell apart, so no name.
    EXPECT_EQ(draws.back().label, "");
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

// Several pictures one after another: each one's bar names it, and runs from 1 to 100 without
// going back. With -j, one bar counts the pictures done, the summary lines above it.
TEST(ProgressBar, NamesThePictureOrCountsThePicturesDone)
{
    TempFolder folder;
    folder.CopyFixture("priority.bmp", "a.bmp");
    folder.CopyFixture("3x2.bmp", std::string(40, 'l') + ".bmp");
    const std::string longName = std::string(40, 'l') + ".bmp";

    // Wide enough for the whole label; a narrower terminal shortens it further (ProgressWidth).
    ChildSetup wide;
    wide.terminalColumns = 100;
    const CliResult one = RunCli({"a.bmp", longName}, folder.Path(), StderrTo::Terminal, wide);
    EXPECT_EQ(one.exitCode, 0);
    std::map<std::string, std::vector<int>> percents;
    for (const Draw &d : Draws(one.err))
        percents[d.label].push_back(d.percent);
    const std::string shortened = "..." + longName.substr(longName.size() - 21); // 24 bytes in all
    EXPECT_THAT(percents, testing::ElementsAre(testing::Key(shortened), testing::Key("a.bmp")));
    for (const auto &[label, shown] : percents) {
        SCOPED_TRACE(label);
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
        EXPECT_EQ(shown.front(), 1);
        EXPECT_EQ(shown.back(), 100);
    }
    EXPECT_EQ(ShownLine(one.err), "");

    const CliResult batch
        = RunCli({"-j", "2", "a.bmp", longName, "a.bmp"}, folder.Path(), StderrTo::Terminal, wide);
    EXPECT_EQ(batch.exitCode, 1); // the second a.bmp shares the first one's table
    std::vector<std::string> labels;
    for (const Draw &d : Draws(batch.err)) {
        if (labels.empty() || labels.back() != d.label)
            labels.push_back(d.label);
    }
    EXPECT_THAT(labels, testing::ElementsAre("0 of 3 pictures", "1 of 3 pictures", "2 of 3 pictures",
                                             "3 of 3 pictures"));
    // The failure's line reads clean above the bar, and the bar is gone at the end.
    const std::size_t failure = batch.err.find("tesselka-cli: a.bmp: ");
    ASSERT_NE(failure, std::string::npos) << batch.err;
    EXPECT_EQ(ShownLine(batch.err.substr(0, failure)), "");
    EXPECT_EQ(ShownLine(batch.err), "");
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

} // namespace
} // namespace tesselka::test
