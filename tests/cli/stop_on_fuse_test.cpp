// Stopping by every signal that ends a program by default, on a file system without unnamed
// files (a FUSE mount made with bindfs, as NFS, vfat or sshfs would be): the page is written to a
// hidden file beside its target there, and each signal must remove it and end the program by
// itself, with the older page as it was. For tesselka-cli and, where the window is built, for the
// window (its signal probe). Skipped where FUSE cannot be used (no bindfs, no /dev/fuse, a
// container without the right to mount).

#include "tests/cli/cli_process.h"
#include "tests/cli/stopped_run.h"
#include "tests/support/test_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tesselka::test {
namespace {

namespace fs = std::filesystem;

// A bindfs mount of `source` at `mount`, unmounted at the end; Mounted() false where FUSE cannot
// be used here.
class BindfsMount
{
public:
    BindfsMount(const fs::path &source, const fs::path &mount) : m_mount(mount)
    {
        fs::create_directories(source);
        fs::create_directories(mount);
        const std::string command
            = "bindfs '" + source.string() + "' '" + mount.string() + "' >/dev/null 2>&1";
        struct stat outside = {}, inside = {};
        m_mounted = std::system(command.c_str()) == 0 && stat(source.c_str(), &outside) == 0
            && stat(mount.c_str(), &inside) == 0 && outside.st_dev != inside.st_dev;
    }
    ~BindfsMount()
    {
        if (m_mounted) {
            const std::string command = "fusermount3 -u '" + m_mount.string()
                + "' >/dev/null 2>&1 || umount '" + m_mount.string() + "' >/dev/null 2>&1";
            [[maybe_unused]] const int status = std::system(command.c_str());
        }
    }
    BindfsMount(const BindfsMount &) = delete;
    BindfsMount &operator=(const BindfsMount &) = delete;

    bool Mounted() const { return m_mounted; }

private:
    fs::path m_mount;
    bool m_mounted = false;
};

// The hidden files in `folder`: the named temporary page.
std::vector<std::string> HiddenFiles(const fs::path &folder)
{
    std::vector<std::string> hidden;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("."))
            hidden.push_back(name);
    }
    return hidden;
}

const int kSignals[] = {SIGHUP,    SIGINT,  SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                        SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPIPE, SIGPROF};

// Runs `program` (tesselka-cli when null) on a picture of distinct colours in a folder of the
// mount, once per signal: frozen while its hidden page is there, sent the signal, let go.
void ExpectEverySignalLeavesNothing(const char *program, const std::vector<std::string> &args)
{
    TempFolder folder;
    const BindfsMount mount(folder / "source", folder / "mount");
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE is not usable here (bindfs, /dev/fuse and the right to mount)";
    const fs::path work = folder / "mount";
    if (const int unnamed = open(work.c_str(), O_TMPFILE | O_WRONLY, 0600); unnamed >= 0) {
        close(unnamed);
        GTEST_SKIP() << "this bindfs makes unnamed files, so no page has a name to leave behind";
    }
    SaveNoise(work / "noise.png", 1200, 1200);
    for (const int signalNumber : kSignals) {
        SCOPED_TRACE(strsignal(signalNumber));
        WriteFileBytes(work / "noise.html", "the older table\r\n");
        ChildSetup setup;
        setup.program = program;
        RunningCli running(args, work, StderrTo::Pipe, setup);
        // Frozen at a moment when its hidden temporary page is in the folder.
        ASSERT_TRUE(FreezeWhen(running, [&] { return !HiddenFiles(work).empty(); }, 2000));
        running.Signal(signalNumber);
        running.Signal(SIGCONT);
        const CliResult run = running.Finish();

        EXPECT_EQ(run.termSignal, signalNumber) << run.err;
        EXPECT_THAT(NamesAndPage(work),
                    testing::ElementsAre("noise.html", "noise.png", "the older table\r\n"));
    }
}

TEST(StopOnFuse, EverySignalRemovesTheHiddenPageOfTheCommandLine)
{
    ExpectEverySignalLeavesNothing(nullptr, {"-q", "noise.png"});
}

#ifdef TESSELKA_WINDOW_SIGNAL_PROBE
TEST(StopOnFuse, EverySignalRemovesTheHiddenPageOfTheWindow)
{
    ExpectEverySignalLeavesNothing(TESSELKA_WINDOW_SIGNAL_PROBE, {"noise.png"});
}
#endif

} // namespace
} // namespace tesselka::test
