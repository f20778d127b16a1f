// tesselka-cli between other commands: tables into a folder of their own, and standard output
// that fails (a reader that has gone, a full disk), and standard input longer than any picture.

#include "cli/cli_options.h"
#include "picture/picture_stream.h"
#include "tests/cli/cli_process.h"
#include "tests/support/saved_png.h"
#include "tests/support/test_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tesselka::test {
namespace {

namespace fs = std::filesystem;

std::size_t FixtureSize(const char *name)
{
    return ReadFileBytes(FixturePath(name)).size();
}

// --- -O DIR -------------------------------------------------------------------------------------

// Each table lands in the folder under its picture's name, wherever the picture is; two pictures
// of one name in different folders share a table name there, and the first one named keeps it.
TEST(OutputFolder, TakesEveryTableUnderItsOwnName)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp", "a/3x2.bmp");
    folder.CopyFixture("priority.bmp", "b/priority.bmp");
    folder.CopyFixture("3x2.gif", "b/3x2.gif");
    fs::create_directory(folder / "out");

    const CliResult run =
        RunCli({"-O", "out/", "a/3x2.bmp", "b/priority.bmp", "b/3x2.gif"}, folder.Path());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "a/3x2.bmp -> out/3x2.html: 4 cells, " + std::to_string(FixtureSize("3x2.html"))
                           + " bytes\nb/priority.bmp -> out/priority.html: 3 cells, "
                           + std::to_string(FixtureSize("priority.html")) + " bytes\n");
    EXPECT_EQ(run.err, "tesselka-cli: b/3x2.gif: the HTML file out/3x2.html would replace the "
                       "table of a/3x2.bmp; --keep-extension writes out/3x2.gif.html instead\n");
    EXPECT_EQ(ReadFileBytes(folder / "out/3x2.html"), ReadFileBytes(FixturePath("3x2.html")));
    EXPECT_EQ(ReadFileBytes(folder / "out/priority.html"), ReadFileBytes(FixturePath("priority.html")));
    EXPECT_FALSE(fs::exists(folder / "a/3x2.html"));
    EXPECT_FALSE(fs::exists(folder / "b/priority.html"));
}

// A folder that is not there is not made: the run says so once and converts nothing.
TEST(OutputFolder, ThatIsNotThereIsAnError)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    WriteFileBytes(folder / "file", "x");
    const struct
    {
        std::string dir, reason;
    } cases[] = {{"missing", "no such folder"},
                 {"missing/deeper", "no such folder"},
                 {"file", "it is not a folder"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        const auto before = Snapshot(folder.Path());
        const CliResult run = RunCli({"-O", c.dir, "3x2.bmp"}, folder.Path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "tesselka-cli: --output-dir " + c.dir + ": " + c.reason + "\n");
        EXPECT_EQ(Snapshot(folder.Path()), before);
    }
}

// --- Standard output that cannot be written -----------------------------------------------------

enum class Broken { ClosedPipe, FullDisk };

struct WriteFailureCase
{
    const char *name;
    std::vector<std::string> args;
    Broken broken;
    const char *err; // all of stderr
};

// clang-format off
const WriteFailureCase kWriteFailures[] = {
    {"TableIntoClosedPipe",   {"-o", "-", "3x2.bmp"}, Broken::ClosedPipe, ""},
    {"TableOntoFullDisk",     {"-o", "-", "3x2.bmp"}, Broken::FullDisk,   "tesselka-cli: 3x2.bmp: cannot write standard output: no space left on device\n"},
    {"StdinTableOntoFullDisk",{"-"},                  Broken::FullDisk,   "tesselka-cli: -: cannot write standard output: no space left on device\n"},
    {"SummaryIntoClosedPipe", {"3x2.bmp"},            Broken::ClosedPipe, ""},
    {"SummaryOntoFullDisk",   {"3x2.bmp"},            Broken::FullDisk,   "tesselka-cli: cannot write standard output: no space left on device\n"},
    {"HelpIntoClosedPipe",    {"--help"},             Broken::ClosedPipe, ""},
    {"HelpOntoFullDisk",      {"--help"},             Broken::FullDisk,   "tesselka-cli: cannot write standard output: no space left on device\n"},
    {"VersionIntoClosedPipe", {"--version"},          Broken::ClosedPipe, ""},
    {"VersionOntoFullDisk",   {"--version"},          Broken::FullDisk,   "tesselka-cli: cannot write standard output: no space left on device\n"},
};
// clang-format on

void PrintTo(const WriteFailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class StandardOutputFailures : public testing::TestWithParam<WriteFailureCase>
{ };

// Every write to standard output that fails is told on stderr and ends the run with 1, never with
// 0. A pipe without a reader is what the next command of a pipeline leaves when it has read
// enough: the program ends silently by SIGPIPE then, as the tools around it do. A summary that
// cannot be written costs no table.
TEST_P(StandardOutputFailures, AreReportedOrEndByTheClosedPipe)
{
    const WriteFailureCase &c = GetParam();
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    ChildSetup setup;
    setup.outputClosed = c.broken == Broken::ClosedPipe;
    setup.outputFile = c.broken == Broken::FullDisk ? "/dev/full" : nullptr;
    const int picture = open((folder / "3x2.bmp").c_str(), O_RDONLY);
    setup.input = picture;

    const CliResult run = RunCli(c.args, folder.Path(), StderrTo::Pipe, setup);
    close(picture);

    if (c.broken == Broken::ClosedPipe) {
        EXPECT_EQ(run.termSignal, SIGPIPE);
    } else {
        EXPECT_EQ(run.termSignal, 0);
        EXPECT_EQ(run.exitCode, 1);
    }
    EXPECT_EQ(run.err, c.err);
    const bool summaryOnly = c.args == std::vector<std::string>{"3x2.bmp"};
    EXPECT_EQ(fs::exists(folder / "3x2.html"), summaryOnly);
    if (summaryOnly) {
        EXPECT_EQ(ReadFileBytes(folder / "3x2.html"), ReadFileBytes(FixturePath("3x2.html")));
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, StandardOutputFailures, testing::ValuesIn(kWriteFailures),
                         [](const auto &row) { return std::string(row.param.name); });

// `tesselka-cli -o - big.png | head -c 10`: the reader closes the pipe in the middle of the table.
// The run stops, says nothing, leaves no file, converts no further picture and ends by SIGPIPE.
TEST(StandardOutput, AReaderThatClosesThePipeEndsTheRunSilently)
{
    TempFolder folder;
    SavePng(folder / "big.png", 600, 600, [](int x, int y) { return static_cast<std::uint32_t>(x * 7919 + y * 104729) & 0xFFFFFFu; });
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-o", "-", "big.png"}, std::vector<std::string>{"-", "big.png"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        int fds[2]; // closed on exec, so that the child holds no reader of its own pipe
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        const int picture = open((folder / "big.png").c_str(), O_RDONLY);
        ChildSetup setup;
        setup.output = fds[1];
        setup.input = picture;
        const auto before = Snapshot(folder.Path());
        RunningCli cli(args, folder.Path(), StderrTo::Pipe, setup);
        close(fds[1]);
        close(picture);
        char head[10];
        ASSERT_EQ(read(fds[0], head, sizeof head), static_cast<ssize_t>(sizeof head));
        EXPECT_EQ(std::string(head, sizeof head), "<TABLE BOR");
        close(fds[0]);

        const CliResult run = cli.Finish();
        EXPECT_EQ(run.termSignal, SIGPIPE);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Snapshot(folder.Path()), before); // big.png's own table is not made either
    }
}

// --- Standard input longer than any picture -----------------------------------------------------

// An endless stream that starts as no picture (`yes | tesselka-cli -`) is refused after its first
// bytes, not after the largest picture file's.
TEST(StandardInput, AStreamOfNoPictureIsRefusedAtOnce)
{
    TempFolder folder;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::uint64_t written = 0;
    std::thread writer([&] { written = test::FeedZeros(fds[1], std::uint64_t{1} << 30); });
    ChildSetup setup;
    setup.input = fds[0];

    const CliResult run = RunCli({"-"}, folder.Path(), StderrTo::Pipe, setup);
    close(fds[0]);
    writer.join();

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tesselka-cli: -: cannot read picture: not a BMP, GIF, JPEG, PNG or WebP picture\n");
    EXPECT_LT(written, std::uint64_t{64} << 20) << "read on after the first bytes";
}

// The real program on a stream longer than the largest picture file, one that starts as a PNG
// (whose end shows only in its chunks): it stops reading early and says why. Where the test's own
// memory limit (inherited by the program) is below the stream limit, the memory runs out first,
// and the program says that instead, still early.
TEST(StandardInput, TheProgramStopsReadingALongStreamEarly)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's realloc copies where glibc's moves pages, so the program would briefly hold
    // the stream one and a half times, past the sanitizer preset's memory limit.
    GTEST_SKIP() << "needs the stream's pages moved, not copied, as they grow";
#endif
    constexpr std::uint64_t kStream = kMaxPictureStreamBytes + (256u << 20);
    TempFolder folder;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::uint64_t written = 0;
    std::thread writer([&] {
        const char signature[] = "\x89PNG\r\n\x1A\n";
        if (write(fds[1], signature, 8) == 8)
            written = 8 + test::FeedZeros(fds[1], kStream - 8);
    });
    ChildSetup setup;
    setup.input = fds[0];

    const CliResult run = RunCli({"-"}, folder.Path(), StderrTo::Pipe, setup);
    close(fds[0]);
    writer.join();

    rlimit data = {};
    getrlimit(RLIMIT_DATA, &data);
    const bool memoryFirst = data.rlim_cur != RLIM_INFINITY && data.rlim_cur < kMaxPictureStreamBytes + (512u << 20);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, memoryFirst
                  ? "tesselka-cli: -: not enough memory to load the picture\n"
                  : "tesselka-cli: -: cannot read picture: it is larger than "
                        + std::to_string(kMaxPictureStreamBytes >> 20) + " MB, the largest picture file taken\n");
    EXPECT_LT(written, kStream) << "the whole stream was read";
    EXPECT_TRUE(Snapshot(folder.Path()).empty());
}

} // namespace
} // namespace tesselka::test
