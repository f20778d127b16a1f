// tesselka-cli end to end, run as a script runs it, on the fixture pictures of tests/data.
// Pictures that never end, and memory that runs out.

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

// --- Pictures that never end, memory that runs out ----------------------------------------------

// A FIFO without a writer, an endless device and a sparse file larger than any picture: each is
// refused at once by its reason, before a byte is read, and the batch goes on. (Before, the FIFO
// blocked the open for good and /dev/zero grew the program by gigabytes.) The folder is not
// snapshotted: reading the FIFO would block the test itself.
TEST(EndlessPictures, AreRefusedBeforeReadingAndTheBatchGoesOn)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    ASSERT_EQ(mkfifo((folder.Path() / "pipe.bmp").c_str(), 0600), 0);
    WriteFileBytes(folder.Path() / "sparse.bmp", "BM");
    fs::resize_file(folder.Path() / "sparse.bmp", 2500ull << 20);

    const CliResult run = RunCli({"pipe.bmp", "/dev/zero", "sparse.bmp", "3x2.bmp"}, folder.Path());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.err),
              (std::vector<std::string>{
                  "tesselka-cli: pipe.bmp: cannot read picture: it is not a regular file",
                  "tesselka-cli: /dev/zero: cannot read picture: it is not a regular file",
                  "tesselka-cli: sparse.bmp: cannot read picture: the file is 2500 MB, larger "
                  "than any picture the loader takes (at most 2112 MB)"}));
    EXPECT_EQ(run.out, "3x2.bmp -> 3x2.html: 4 cells, 266 bytes\n");
    EXPECT_TRUE(fs::exists(folder.Path() / "3x2.html"));
    EXPECT_FALSE(fs::exists(folder.Path() / "pipe.html"));
}

// Under `ulimit -v` no thread may be able to start and large allocations fail: a picture that
// does not fit says so and the next one converts, with and without -j; nothing hangs in a
// conversion that waits for worker threads, nothing aborts. AddressSanitizer cannot run under
// an address-space limit.
#if !defined(__SANITIZE_ADDRESS__)
TEST(MemoryLimits, APictureThatDoesNotFitUnderUlimitSaysSo)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    {
        // 6000 x 6000: 144 MB decoded and 432 MB of run state, far past the limit below.
        SavePng(folder.Path() / "large.png", 6000, 6000, [](int, int) { return 0xC86432u; });
    }
    ChildSetup setup;
    setup.addressSpaceLimit = 300ll << 20;
    for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "-j 2" : "one at a time");
        std::vector<std::string> args = {"large.png", "3x2.bmp"};
        if (parallel)
            args.insert(args.begin(), {"-j", "2"});
        const CliResult run = RunCli(args, folder.Path(), StderrTo::Pipe, setup);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err, "tesselka-cli: large.png: not enough memory for a 6000 x 6000 picture\n");
        EXPECT_EQ(run.out, "3x2.bmp -> 3x2.html: 4 cells, 266 bytes\n");
        EXPECT_FALSE(fs::exists(folder.Path() / "large.html"));
    }
}

// Two pictures that each fit under `ulimit -v` but not both at once: with -j 2 the second waits
// for the first instead of failing, as each would convert alone. The limit is found for this
// build: the least that converts one of them alone, and room for the second job's thread and
// file, not for its run (144 MB: the decoders write into the grid, so a run holds no decoded
// picture of its own beside it, and 100 MB more than one run needs must leave the second out).
void ExpectJobsThatDoNotFitAtOnceToConvert(const std::vector<std::string> &options, int width,
                                           int height,
                                           const std::function<std::uint32_t(int, int)> &color,
                                           long long marginMegabytes = 100)
{
    TempFolder folder;
    for (const char *name : {"a.png", "b.png"})
        SavePng(folder / name, width, height, color);
    const auto converts = [&](std::vector<std::string> args, long long limit) {
        ChildSetup setup;
        setup.addressSpaceLimit = limit;
        args.insert(args.begin(), {"-q", "--threads", "1"});
        args.insert(args.begin(), options.begin(), options.end());
        return RunCli(args, folder.Path(), StderrTo::Pipe, setup);
    };
    long long fails = 64ll << 20;
    long long fits = 2048ll << 20;
    ASSERT_EQ(converts({"-o", "/dev/null", "a.png"}, fits).exitCode, 0);
    while (fits - fails > (8ll << 20)) {
        const long long middle = (fails + fits) / 2;
        (converts({"-o", "/dev/null", "a.png"}, middle).exitCode == 0 ? fits : fails) = middle;
    }

    const CliResult run = converts({"-j", "2", "a.png", "b.png"}, fits + (marginMegabytes << 20));

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(folder / "a.html"));
    EXPECT_TRUE(fs::exists(folder / "b.html"));
}

TEST(MemoryLimits, JobsThatDoNotFitAtOnceWaitForEachOther)
{
    // 144 MB of run state each.
    ExpectJobsThatDoNotFitAtOnceToConvert({}, 4000, 3000, [](int, int) { return 0x808080u; });
}

// The same with --exact on two-colour noise, whose tiling asks for most of its memory as it
// counts corners and chords, after the run has taken its grid: both grids fit at once, the two
// tilings do not, and a job that runs short while the other holds memory is tried again once it
// is alone. The margin leaves room for the second job's thread and its malloc arena (64 MB of
// address space), which stay after it ends.
TEST(MemoryLimits, ExactJobsThatDoNotFitAtOnceConvertOneAfterTheOther)
{
    const auto noise = [](int x, int y) {
        const std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u
            ^ static_cast<std::uint32_t>(y) * 40503u;
        return (h >> 13 & 1) != 0 ? 0xFFFFFFu : 0u;
    };
    ExpectJobsThatDoNotFitAtOnceToConvert({"--exact"}, 3000, 3000, noise, 150);
}
#endif

} // namespace
} // namespace tesselka::test
