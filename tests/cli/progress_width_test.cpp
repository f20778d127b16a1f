// The progress bar fits the terminal it is drawn on: its width is read at the start and again on
// SIGWINCH, so that the line never reaches the last column and wraps.

#include "tests/cli/cli_process.h"
#include "tests/support/saved_png.h"
#include "tests/support/test_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

// The longest line the terminal was given: the characters between two carriage returns.
std::size_t LongestLine(const std::string &err)
{
    std::size_t longest = 0, length = 0;
    for (const char c : err) {
        length = c == '\r' || c == '\n' ? 0 : length + 1;
        longest = std::max(longest, length);
    }
    return longest;
}

TEST(ProgressWidth, FitsTheTerminalItStartsIn)
{
    struct Case
    {
        int columns;
        int bar; // the bar's columns
    };
    // clang-format off
    const Case cases[] = {
        {80, 50},  // as wide as ever: "[", 50 columns, "] 100%"
        {58, 50},  // the last column stays free
        {40, 32},
        {12, 4},
    };
    // clang-format on
    TempFolder folder;
    folder.CopyFixture("priority.bmp");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.columns);
        ChildSetup setup;
        setup.terminalColumns = c.columns;
        const CliResult run = RunCli({"priority.bmp"}, folder.Path(), StderrTo::Terminal, setup);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_THAT(run.err,
                    testing::HasSubstr("\r[" + std::string(static_cast<std::size_t>(c.bar), '#')
                                       + "] 100%"));
        EXPECT_LT(LongestLine(run.err), static_cast<std::size_t>(c.columns));
    }
}

// The picture's name after the bar is shortened to what the terminal's width leaves, so that the
// line stays within it too; where the bar takes all of it, no name is shown.
TEST(ProgressWidth, ShortensTheLabelToTheWidth)
{
    TempFolder folder;
    const std::string longName = std::string(40, 'l') + ".bmp";
    folder.CopyFixture("priority.bmp", "a.bmp");
    folder.CopyFixture("3x2.bmp", longName);
    for (const int columns : {80, 70, 58}) {
        SCOPED_TRACE(columns);
        ChildSetup setup;
        setup.terminalColumns = columns;
        const CliResult run = RunCli({"a.bmp", longName}, folder.Path(), StderrTo::Terminal, setup);
        EXPECT_EQ(run.exitCode, 0);
        if (columns >= 70) {
            EXPECT_THAT(run.err, testing::HasSubstr("l.bmp"));
        }
        EXPECT_LT(LongestLine(run.err), static_cast<std::size_t>(columns));
    }
}

// Made narrower during the run, the terminal gets the old line blanked as far as it now reaches
// and a shorter bar from then on.
TEST(ProgressWidth, FollowsTheTerminalWhenItIsResized)
{
    TempFolder folder;
    SavePng(folder.Path() / "large.png", 3000, 3000, [](int, int) { return 0xC86432u; });
    ChildSetup setup;
    setup.terminalColumns = 80;
    RunningCli cli({"large.png"}, folder.Path(), StderrTo::Terminal, setup);
    ASSERT_TRUE(cli.WaitForErr("\r["));
    cli.ResizeTerminal(30);
    const CliResult run = cli.Finish();

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.err, testing::HasSubstr("\r[" + std::string(22, '#') + "] 100%"));
    // From the first bar of 22 columns ("[", 22, "] ", "NNN%") on, no line reaches column 30.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at <= run.err.size();) {
        const std::size_t end = std::min(run.err.find('\r', at), run.err.size());
        lines.push_back(run.err.substr(at, end - at));
        at = end + 1;
    }
    const auto narrow = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
        return line.starts_with("[") && line.size() == 29;
    });
    ASSERT_NE(narrow, lines.end());
    for (auto line = narrow; line != lines.end(); ++line)
        EXPECT_LT(line->size(), 30u) << *line;
}

} // namespace
} // namespace tesselka::test
