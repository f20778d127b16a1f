#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tesselka::test {

// How one run of the real tesselka-cli ended and what it printed.
struct CliResult
{
    int exitCode = -1;  // -1 when it did not exit normally
    int termSignal = 0; // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

// What the child gets besides its arguments, for the tests of failures that a test cannot cause
// from outside: a file-size limit reached in the middle of a write, and a user other than root
// for whom permissions hold.
struct ChildSetup
{
    // The program to run instead of tesselka-cli (the window's signal probe); null for it.
    const char *program = nullptr;
    // RLIMIT_NOFILE, as `ulimit -n` sets it; -1 for the test's own.
    long long openFiles = -1;
    // The columns of the pseudo terminal on stderr (StderrTo::Terminal); 0 leaves it unsized.
    int terminalColumns = 0;
    // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored, so that a write past it fails with EFBIG as on
    // a full disk; -1 for none.
    long long fileSizeLimit = -1;
    // RLIMIT_AS in bytes, as `ulimit -v` sets it; -1 for none.
    long long addressSpaceLimit = -1;
    // The user and group id the child runs as (root may switch); -1 for the test's own.
    int user = -1;
    // The child's stdin; -1 for /dev/null.
    int input = -1;
    // A file the child's stdout writes to ("/dev/full"), instead of the pipe the test reads.
    const char *outputFile = nullptr;
    // The child's stdout, opened by the test as a shell would (">", ">>", "1<>"); -1 for the
    // pipe the test reads, or `outputFile`.
    int output = -1;
    // Standard input or output closed, as by a shell's "<&-" or ">&-".
    bool inputShut = false;
    bool outputShut = false;
    // The pipe of stdout has no reader from the start, as when the next command of a pipeline
    // has ended: every write to it fails with EPIPE.
    bool outputClosed = false;
};

enum class StderrTo {
    Pipe,     // what scripts and logs get
    Terminal, // a pseudo terminal, as in an interactive shell
};

// Runs the built tesselka-cli with `args` in the folder `cwd` and waits for it. Its stdin is
// /dev/null unless `setup` gives one. Fails the current test (and returns what it has) when the program cannot be started.
CliResult RunCli(const std::vector<std::string> &args, const std::filesystem::path &cwd,
                 StderrTo stderrTo = StderrTo::Pipe, const ChildSetup &setup = {});

// A started tesselka-cli whose output is read while it runs, for the tests that must act in the
// middle of a run.
class RunningCli
{
public:
    RunningCli(const std::vector<std::string> &args, const std::filesystem::path &cwd,
               StderrTo stderrTo = StderrTo::Pipe, const ChildSetup &setup = {});
    ~RunningCli();
    RunningCli(const RunningCli &) = delete;
    RunningCli &operator=(const RunningCli &) = delete;

    // The next line of stdout without its line feed; empty at the end of the output.
    std::string ReadLine();
    // Reads stderr until it holds `text`; returns false when the output ends first.
    bool WaitForErr(const std::string &text);
    void Signal(int signalNumber);
    // Gives the pseudo terminal on stderr (StderrTo::Terminal) `columns` and sends SIGWINCH, as a
    // terminal window that is made narrower or wider does.
    void ResizeTerminal(int columns);
    int Pid() const { return m_pid; }
    // Waits for the end. `out` holds only what ReadLine() has not returned, `err` all of stderr.
    CliResult Finish();

private:
    int m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_pending;
    std::string m_errSoFar;
};

} // namespace tesselka::test
