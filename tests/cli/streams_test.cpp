// tesselka-cli's standard streams as shells hand them over: files that are also pictures or
// tables of the batch, streams that are closed, a terminal as the picture, /dev/null as the
// table, and stop signals while a stream blocks.

#include "tests/cli/cli_process.h"
#include "tests/support/saved_png.h"
#include "tests/support/test_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tesselka::test {
namespace {

namespace fs = std::filesystem;

std::string Summary(const std::string &image, const std::string &output, int cells,
                    const char *table)
{
    return image + " -> " + output + ": " + std::to_string(cells) + " cells, "
        + std::to_string(ReadFileBytes(FixturePath(table)).size()) + " bytes\n";
}

// Ends the run with SIGKILL when it has not ended by itself within `limit`, so that a signal that
// is ignored fails the test instead of hanging it.
class Deadline
{
public:
    Deadline(int pid, std::chrono::seconds limit)
        : m_thread([this, pid, limit] {
              const auto end = std::chrono::steady_clock::now() + limit;
              while (!m_done && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              if (!m_done) {
                  m_expired = true;
                  kill(pid, SIGKILL);
              }
          })
    { }
    ~Deadline()
    {
        m_done = true;
        m_thread.join();
    }
    bool Expired() const { return m_expired; }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_expired{false};
    std::thread m_thread;
};

// --- One file, one role -------------------------------------------------------------------------

// How the shell opened standard output.
enum class Shell {
    Pipe,      // "| next": the pipe the test reads
    Truncate,  // "> FILE"
    Append,    // ">> FILE"
    ReadWrite, // "1<> FILE": neither truncated nor appended to
};

struct RoleCase
{
    const char *name;
    std::vector<std::string> args;
    const char *input;  // the file on standard input, or null for /dev/null
    const char *output; // the file standard output is, or null for the pipe
    Shell shell;
    int exitCode;
    std::string err;
    std::string out;                                         // what the pipe received
    std::vector<std::pair<std::string, const char *>> made; // files the run made: name, fixture
};

// Every case starts from the same folder: two pictures, a third one named like a table (k.html,
// whose own table would be k.png's), and an empty folder.
// clang-format off
const RoleCase kRoles[] = {
    {"StdinPictureNamedByOutput", {"-", "-o", "p.bmp"}, "p.bmp", nullptr, Shell::Pipe, 1,
        "tesselka-cli: -: the HTML file p.bmp would replace the picture itself\n", "", {}},
    {"TableAppendedToItsPicture", {"-o", "-", "p.bmp"}, nullptr, "p.bmp", Shell::Append, 1,
        "tesselka-cli: p.bmp: standard output is the picture itself\n", "", {}},
    {"StdinAndStdoutOneFile",     {"-"}, "p.bmp", "p.bmp", Shell::ReadWrite, 1,
        "tesselka-cli: -: standard output is the picture itself\n", "", {}},
    {"DevStdoutOnItsPicture",     {"-o", "/dev/stdout", "p.bmp"}, nullptr, "p.bmp", Shell::ReadWrite, 1,
        "tesselka-cli: p.bmp: standard output is the picture itself\n", "", {}},
    {"TableOverStdinsPicture",    {"-", "k.png"}, "k.html", nullptr, Shell::Pipe, 1,
        Summary("-", "-", 4, "3x2.html")
            + "tesselka-cli: k.png: the HTML file k.html would replace the picture on standard input\n",
        ReadFileBytes(FixturePath("3x2.html")), {}},
    {"SecondTableOverStdout",     {"-", "r.png"}, "p.bmp", "r.html", Shell::Truncate, 1,
        Summary("-", "-", 4, "3x2.html")
            + "tesselka-cli: r.png: the HTML file r.html would replace the table of the picture on standard input\n",
        "", {{"r.html", "3x2.html"}}},
    {"FirstNamedKeepsStdoutsFile", {"r.png", "-"}, "p.bmp", "r.html", Shell::Truncate, 1,
        Summary("r.png", "r.html", 3, "priority.html")
            + "tesselka-cli: -: standard output is the HTML file of r.png\n",
        "", {{"r.html", "priority.html"}}},
    {"OutputDirHoldsStdoutsFile", {"-O", "out", "p.bmp"}, nullptr, "out/p.html", Shell::Truncate, 0,
        Summary("p.bmp", "out/p.html", 4, "3x2.html"), "", {{"out/p.html", "3x2.html"}}},
    {"SummaryAppendedToAPicture", {"r.png", "p.bmp"}, nullptr, "p.bmp", Shell::Append, 0,
        Summary("r.png", "r.html", 3, "priority.html") + Summary("p.bmp", "p.html", 4, "3x2.html"),
        "", {{"r.html", "priority.html"}, {"p.html", "3x2.html"}}},
};
// clang-format on

void PrintTo(const RoleCase &c, std::ostream *out)
{
    *out << c.name;
}

class StreamRoles : public testing::TestWithParam<RoleCase>
{ };

// Standard input and output are compared with every picture and table of the batch, by the file
// they are: a picture is never written through a stream, a stream's file is never replaced under
// it, and of two tables that are one file the first named keeps it. The summary lines go to
// stderr when standard output is a picture's or a table's file.
TEST_P(StreamRoles, AreNeverTwoRolesOfOneFile)
{
    const RoleCase &c = GetParam();
    TempFolder folder;
    folder.CopyFixture("3x2.bmp", "p.bmp");
    folder.CopyFixture("priority.bmp", "r.png");
    folder.CopyFixture("priority.bmp", "k.png");
    folder.CopyFixture("3x2.bmp", "k.html");
    fs::create_directory(folder / "out");
    std::map<std::string, std::string> expected = Snapshot(folder.Path());

    ChildSetup setup;
    if (c.input)
        setup.input = open((folder / c.input).c_str(), O_RDONLY | O_CLOEXEC);
    if (c.output) {
        const int flags = c.shell == Shell::Truncate ? O_WRONLY | O_CREAT | O_TRUNC
            : c.shell == Shell::Append               ? O_WRONLY | O_CREAT | O_APPEND
                                                     : O_RDWR | O_CREAT;
        setup.output = open((folder / c.output).c_str(), flags | O_CLOEXEC, 0644);
    }
    const CliResult run = RunCli(c.args, folder.Path(), StderrTo::Pipe, setup);
    for (const int descriptor : {setup.input, setup.output}) {
        if (descriptor >= 0)
            close(descriptor);
    }

    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, c.out);
    for (const auto &[name, fixture] : c.made)
        expected[name] = ReadFileBytes(FixturePath(fixture));
    EXPECT_EQ(Snapshot(folder.Path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Shells, StreamRoles, testing::ValuesIn(kRoles),
                         [](const auto &row) { return std::string(row.param.name); });

// --- Streams that are not there -----------------------------------------------------------------

struct ClosedCase
{
    const char *name;
    std::vector<std::string> args;
    bool inputShut;
    bool outputShut;
    std::string err;
    bool tableWritten; // 3x2.html beside the picture, holding the table alone
};

// clang-format off
const ClosedCase kClosed[] = {
    {"SummaryLines",    {"3x2.bmp"},           false, true,  "tesselka-cli: cannot write standard output: it is closed\n", true},
    {"TableOnStdout",   {"-o", "-", "3x2.bmp"}, false, true, "tesselka-cli: 3x2.bmp: cannot write standard output: it is closed\n", false},
    {"Version",         {"--version"},         false, true,  "tesselka-cli: cannot write standard output: it is closed\n", false},
    {"PictureOnStdin",  {"-", "-o", "t.html"}, true,  false, "tesselka-cli: -: cannot read picture: standard input is closed\n", false},
};
// clang-format on

void PrintTo(const ClosedCase &c, std::ostream *out)
{
    *out << c.name;
}

class ClosedStreams : public testing::TestWithParam<ClosedCase>
{ };

// A stream the program was started without is named as closed, and its number is taken by no
// file the program opens: the summary lines never land in a table.
TEST_P(ClosedStreams, AreNamedAsClosed)
{
    const ClosedCase &c = GetParam();
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    ChildSetup setup;
    setup.inputShut = c.inputShut;
    setup.outputShut = c.outputShut;

    const CliResult run = RunCli(c.args, folder.Path(), StderrTo::Pipe, setup);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.err);
    std::map<std::string, std::string> expected{{"3x2.bmp", ReadFileBytes(FixturePath("3x2.bmp"))}};
    if (c.tableWritten)
        expected["3x2.html"] = ReadFileBytes(FixturePath("3x2.html"));
    EXPECT_EQ(Snapshot(folder.Path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStreams, testing::ValuesIn(kClosed),
                         [](const auto &row) { return std::string(row.param.name); });

// "-" at a terminal is refused at once, as a compressor refuses to read one, rather than waiting
// for a picture typed in.
TEST(StandardInput, ThatIsATerminalIsRefusedAtOnce)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    TempFolder folder;
    ChildSetup setup;
    setup.input = terminal;

    RunningCli cli({"-"}, folder.Path(), StderrTo::Pipe, setup);
    const Deadline deadline(cli.Pid(), std::chrono::seconds(10));
    const CliResult run = cli.Finish();
    close(terminal);
    close(master);

    EXPECT_FALSE(deadline.Expired()) << "waited for a picture typed in";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tesselka-cli: -: cannot read picture: standard input is a terminal; pipe a "
                       "picture in or name a file\n");
}

// /dev/null takes the table as a file would, and keeps nothing: the way to time a run.
TEST(Output, DevNullDiscardsTheTable)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    const auto before = Snapshot(folder.Path());

    const CliResult run = RunCli({"-o", "/dev/null", "3x2.bmp"}, folder.Path());

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Summary("3x2.bmp", "/dev/null", 4, "3x2.html"));
    EXPECT_EQ(Snapshot(folder.Path()), before);
}

// --- Stop signals while a stream blocks ---------------------------------------------------------

// The bytes waiting in the pipe whose reading end is `descriptor`.
int PipeHolds(int descriptor)
{
    int held = 0;
    return ioctl(descriptor, FIONREAD, &held) == 0 ? held : -1;
}

// A picture that arrives in part and then not at all: the program waits in its read, and one
// SIGINT or SIGTERM ends it as a stop does, however the read would go on.
TEST(Stop, OneSignalEndsAReadOfStandardInputThatBlocks)
{
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        TempFolder folder;
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        const std::string part = ReadFileBytes(FixturePath("3x2.bmp")).substr(0, 40);
        ASSERT_EQ(write(fds[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
        ChildSetup setup;
        setup.input = fds[0];

        RunningCli cli({"-"}, folder.Path(), StderrTo::Pipe, setup);
        // Once the pipe is empty, the program has read the part and waits for more.
        while (PipeHolds(fds[0]) > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        close(fds[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Deadline deadline(cli.Pid(), std::chrono::seconds(10));
        cli.Signal(signalNumber);
        const CliResult run = cli.Finish();
        close(fds[1]);

        EXPECT_FALSE(deadline.Expired()) << "the signal did not end the read";
        EXPECT_EQ(run.termSignal, signalNumber);
        EXPECT_EQ(run.err, "tesselka-cli: -: the conversion was stopped\n");
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Snapshot(folder.Path()).empty());
    }
}

// A table written into a pipe that nobody reads: the program waits in its write, and one signal
// ends it; the part of the table in the pipe is what a stream keeps, and no file is left.
TEST(Stop, OneSignalEndsAWriteOfStandardOutputThatBlocks)
{
    TempFolder folder;
    SavePng(folder / "noise.png", 600, 600, [](int x, int y) {
        return static_cast<std::uint32_t>(x % 256 << 16 | y % 256 << 8 | (x * 7 + y * 13) % 256);
    });
    const auto before = Snapshot(folder.Path());
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    ChildSetup setup;
    setup.output = fds[1];

    RunningCli cli({"-q", "-o", "-", "noise.png"}, folder.Path(), StderrTo::Pipe, setup);
    close(fds[1]);
    // Full: a pipe holds 64 KiB, the table some megabytes.
    while (PipeHolds(fds[0]) >= 0 && PipeHolds(fds[0]) < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Deadline deadline(cli.Pid(), std::chrono::seconds(10));
    cli.Signal(SIGTERM);
    const CliResult run = cli.Finish();
    close(fds[0]);

    EXPECT_FALSE(deadline.Expired()) << "the signal did not end the write";
    EXPECT_EQ(run.termSignal, SIGTERM);
    EXPECT_EQ(run.err, "tesselka-cli: noise.png: the conversion was stopped\n");
    EXPECT_EQ(Snapshot(folder.Path()), before);
}

} // namespace
} // namespace tesselka::test
