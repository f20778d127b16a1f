// tesselka-cli end to end, run as a script runs it, on the fixture pictures of tests/data.
// Usage errors, help and version.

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

// --- Usage, help, version -----------------------------------------------------------------------

class UsageExit : public testing::TestWithParam<UsageErrorCase>
{ };

// Runs once for each row of kUsageErrors, in a folder of its own, so a page left by one row cannot
// affect another.
TEST_P(UsageExit, PrintsTheReasonAndAHintAndExits2)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp", "a.bmp"); // so that a run that went ahead would leave a table

    const CliResult run = RunCli(GetParam().args, folder.Path());

    EXPECT_EQ(run.exitCode, 2);
    // StdoutWithTwoImages asks for the page on standard output, so this also shows that no part of
    // a page was sent there before the refusal.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              std::string("tesselka-cli: ") + GetParam().message
                  + "\nTry 'tesselka-cli --help' for more information.\n");
    EXPECT_FALSE(fs::exists(folder.Path() / "a.html"));
}

// Names each instance after its row; without this the tests would be numbered, and the numbers
// would shift whenever a row is inserted.
INSTANTIATE_TEST_SUITE_P(CommandLines, UsageExit, testing::ValuesIn(kUsageErrors),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(HelpAndVersion, PrintToStdoutAndExit0)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    struct Case
    {
        std::vector<std::string> args;
        std::string out;
    };
    // The expected help is taken from CliUsage() itself, so rewording it does not break this test.
    // The -h row also names a picture that exists: help has to win over converting it, which the
    // check after the loop confirms.
    const Case cases[] = {
        {{"--help"}, std::string(CliUsage())},
        {{"-h", "3x2.bmp"}, std::string(CliUsage())},
        {{"--version"}, "tesselka-cli " TESSELKA_VERSION "\n"},
    };
    for (const Case &c : cases) {
        // front() needs at least one argument in every row.
        SCOPED_TRACE(c.args.front());
        const CliResult run = RunCli(c.args, folder.Path());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
    EXPECT_FALSE(fs::exists(folder.Path() / "3x2.html")) << "help converted a picture";
}

} // namespace
} // namespace tesselka::test
