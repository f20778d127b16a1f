// -j and the limit on open files: the runs at once are as many as the descriptors allow, so that
// none fails for want of them, and the program says so once when it runs fewer than asked.

#include "cli/open_file_budget.h"

#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

TEST(OpenFileBudget, RunsAsManyAsTheDescriptorsAllow)
{
    struct Case
    {
        std::size_t jobs;
        std::uint64_t limit;
        int open;
        std::size_t expected;
    };
    // clang-format off
    const Case cases[] = {
        {200,  256,        5,    78},  // (256 - 5 - 16) / 3
        {200,  1024,       5,    200},
        {700,  1024,       5,    334},
        {4,    UINT64_MAX, 5,    4},
        {8,    20,         5,    1},   // no room at all: one at a time still runs
        {1,    0,          0,    1},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.jobs) + " jobs, " + std::to_string(c.limit) + " files");
        EXPECT_EQ(JobsWithinOpenFiles(c.jobs, c.limit, c.open), c.expected);
    }
}

// `ulimit -n 256` and -j 200: every one of 600 pictures converts, and one line says how many ran
// at once.
TEST(OpenFileBudget, ManyJobsUnderALowLimitConvertEveryPicture)
{
    TempFolder folder;
    std::vector<std::string> args = {"-j", "200"};
    for (int i = 0; i < 600; ++i) {
        const std::string name = "p" + std::to_string(i) + ".bmp";
        folder.CopyFixture("3x2.bmp", name);
        args.push_back(name);
    }
    ChildSetup setup;
    setup.openFiles = 256;
    const CliResult run = RunCli(args, folder.Path(), StderrTo::Pipe, setup);

    EXPECT_EQ(run.exitCode, 0) << run.err;
    int tables = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder.Path()))
        tables += entry.path().extension() == ".html";
    EXPECT_EQ(tables, 600);
    EXPECT_THAT(run.err,
                testing::MatchesRegex("tesselka-cli: -j 200 runs [0-9]+ pictures at once: "
                                      "at most 256 files may be open \\(ulimit -n\\)\n"));
}

} // namespace
} // namespace tesselka::test
