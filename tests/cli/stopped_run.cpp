/*
 * Catches a child program in the middle of its work by stopping it over and over and testing a
 * condition while it cannot move. A successful catch leaves the child stopped, so the caller must
 * kill or resume it before waiting for its end.
 */
#include "tests/cli/stopped_run.h"

#include "tests/support/saved_png.h"
#include "tests/support/test_files.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>

namespace tesselka::test {

namespace fs = std::filesystem;

namespace {

// Whether process `pid` is stopped (SIGSTOP), from its state in /proc.
bool IsStopped(int pid)
{
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may itself hold ')', so the last one counts: "7 (a) b) T 1"
    // gives T.
    const std::size_t state = stat.rfind(')');
    return state != std::string::npos && stat.size() > state + 2 && stat[state + 2] == 'T';
}

} // namespace

void SaveNoise(const fs::path &path, int width, int height)
{
    SavePng(path, width, height, [](int x, int y) {
        return static_cast<std::uint32_t>(x % 256 << 16 | y % 256 << 8 | (x * 7 + y * 13) % 256);
    });
}

bool FreezeWhen(RunningCli &program, const std::function<bool()> &caught, int pauseMicroseconds)
{
    for (int attempt = 0; attempt < 20000; ++attempt) {
        program.Signal(SIGSTOP);
        // SIGSTOP takes effect asynchronously; testing `caught` before the stop is reported would
        // let the program move on during the test.
        while (!IsStopped(program.Pid())) {
            if (!fs::exists("/proc/" + std::to_string(program.Pid()) + "/fd"))
                return false;
            usleep(100);
        }
        if (caught())
            return true;
        program.Signal(SIGCONT);
        usleep(static_cast<useconds_t>(pauseMicroseconds));
    }
    return false;
}

std::vector<std::string> NamesAndPage(const fs::path &folder)
{
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted before the page's bytes are added
    // last.
    std::sort(left.begin(), left.end());
    left.push_back(ReadFileBytes(folder / "noise.html"));
    return left;
}

} // namespace tesselka::test
