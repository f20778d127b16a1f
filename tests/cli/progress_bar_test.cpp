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

} // namespace
} // namespace tesselka::test
