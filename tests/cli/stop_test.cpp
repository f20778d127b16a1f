// tesselka-cli end to end, run as a script runs it, on the fixture pictures of tests/data.
// Stopping a run by signals.

#include "cli/cli_options.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/end_to_end.h"
#include "tests/cli/stopped_run.h"
#include "tests/cli/usage_error_cases.h"
#include "tests/support/saved_png.h"
#include "tests/support/test_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tesselka::test {
namespace {

namespace fs = std::filesystem;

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
    return FreezeWhen(cli, [&] { return WritesIntoFolder(cli.Pid(), folder, picture); });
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
