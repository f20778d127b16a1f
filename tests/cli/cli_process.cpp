/*
 * Starts a command-line program in a child process with chosen streams, limits and user, and
 * collects what it prints and how it ends. Spawn does the fork and exec; its callers open the
 * channels first and close the child's ends right after, because the parent sees the end of the
 * output only when no writer is left. RunCli then drains the streams and reaps the child in one
 * call, while RunningCli keeps the descriptors and the process id so that a test can act before
 * Finish. Both drain before they wait: a child blocked on a full pipe would never exit.
 */
#include "tests/cli/cli_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <utility>

namespace tesselka::test {

namespace {

// The exit code of a child that could not become the program; the program itself never uses it.
constexpr int kCannotStart = 127;

// The two ends of a pipe or of a pseudo terminal: the parent reads `parent`, the child writes to
// `child`.
struct Channel
{
    int parent = -1;
    int child = -1;
};

// Both ends are close-on-exec, so no started program inherits a stray write end that would hold
// back the end of the output. The child gets its streams through dup2, whose copies drop that
// flag.
Channel MakePipe()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {fds[0], fds[1]};
}

Channel MakeTerminal()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave side can be opened only after grantpt and unlockpt, so the order matters. O_NOCTTY
    // keeps the terminal from becoming the test's controlling terminal.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "pseudo terminal: " << std::strerror(errno);
        return {};
    }
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        ADD_FAILURE() << "pseudo terminal: " << std::strerror(errno);
    return {master, slave};
}

// fork and exec rather than posix_spawn: the limits and the user change in the child, between the
// two, where only async-signal-safe calls are made; everything else is prepared before.
int Spawn(const std::vector<std::string> &args, const std::filesystem::path &cwd, int out, int err,
          const ChildSetup &setup = {})
{
    std::vector<std::string> words{setup.program != nullptr ? setup.program : TESSELKA_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (std::string &word : words)
        argv.push_back(word.data());
    // The entries point into the strings of `words`, which must stay unchanged until execve; the
    // null ends the list.
    argv.push_back(nullptr);
    const std::string folder = cwd.string();

    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        const int in = setup.input >= 0 ? setup.input : open("/dev/null", O_RDONLY);
        // `output` wins over `outputFile`, and that over the pipe. The file is opened without
        // O_CREAT, so it must exist, and before chdir, so a relative path starts from the test's
        // own folder.
        const int to = setup.output >= 0 ? setup.output
            : setup.outputFile           ? open(setup.outputFile, O_WRONLY)
                                         : out;
        if (in < 0 || to < 0 || dup2(in, 0) < 0 || dup2(to, 1) < 0 || dup2(err, 2) < 0
            || chdir(folder.c_str()) != 0)
            _exit(kCannotStart);
        if (setup.inputShut)
            close(0);
        if (setup.outputShut)
            close(1);
        if (setup.fileSizeLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                               static_cast<rlim_t>(setup.fileSizeLimit)};
            signal(SIGXFSZ, SIG_IGN); // kept across exec
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(kCannotStart);
        }
        if (setup.terminalColumns > 0) {
            winsize size = {};
            size.ws_row = 24;
            size.ws_col = static_cast<unsigned short>(setup.terminalColumns);
            if (ioctl(2, TIOCSWINSZ, &size) != 0)
                _exit(kCannotStart);
        }
        // Lowered only after the opens and dup2 calls above, which a small limit could make fail.
        // With 3, descriptors 0 to 2 stay usable and no further one can be opened.
        if (setup.openFiles >= 0) {
            const rlimit limit{static_cast<rlim_t>(setup.openFiles),
                               static_cast<rlim_t>(setup.openFiles)};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                _exit(kCannotStart);
        }
        if (setup.addressSpaceLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(setup.addressSpaceLimit),
                               static_cast<rlim_t>(setup.addressSpaceLimit)};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(kCannotStart);
        }
        // The groups go first, while the child still has the privilege to change them; after
        // setuid to an ordinary user setgroups and setgid would fail. One number serves as both
        // user and group id.
        if (setup.user >= 0) {
            const auto id = static_cast<uid_t>(setup.user);
            if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0)
                _exit(kCannotStart);
        }
        execve(argv[0], argv.data(), environ);
        // Reached only when execve failed. _exit skips the exit handlers and buffered output that
        // fork copied from the test process.
        _exit(kCannotStart);
    }
    return pid;
}

// Reads every descriptor until its writer has gone. A pseudo terminal reports EIO instead of the
// end of the file once the child's side is closed, so that ends it too.
void DrainAll(std::vector<std::pair<int, std::string *>> sources)
{
    while (!sources.empty()) {
        std::vector<pollfd> fds;
        fds.reserve(sources.size());
        for (const auto &source : sources)
            fds.push_back({source.first, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        // From back to front, so that erasing a source leaves the lower indexes of `fds` and
        // `sources` in step.
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sources[i].second->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // The descriptors belong to this function once passed in: each is closed here when
                // its stream ends.
                close(fds[i].fd);
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

void Wait(int pid, CliResult &result)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.termSignal = WTERMSIG(status);
}

} // namespace

CliResult RunCli(const std::vector<std::string> &args, const std::filesystem::path &cwd,
                 StderrTo stderrTo, const ChildSetup &setup)
{
    CliResult result;
    Channel out = MakePipe();
    Channel err = stderrTo == StderrTo::Terminal ? MakeTerminal() : MakePipe();
    // Closed before the fork, so that neither process holds a read end. The -1 left behind tells
    // the code below to drain stderr alone.
    if (setup.outputClosed)
        close(std::exchange(out.parent, -1));
    const int pid = Spawn(args, cwd, out.child, err.child, setup);
    close(out.child);
    close(err.child);
    if (pid < 0) {
        if (out.parent >= 0)
            close(out.parent);
        close(err.parent);
        return result;
    }
    if (out.parent >= 0)
        DrainAll({{out.parent, &result.out}, {err.parent, &result.err}});
    else
        DrainAll({{err.parent, &result.err}});
    Wait(pid, result);
    return result;
}

RunningCli::RunningCli(const std::vector<std::string> &args, const std::filesystem::path &cwd,
                       StderrTo stderrTo, const ChildSetup &setup)
{
    Channel out = MakePipe();
    Channel err = stderrTo == StderrTo::Terminal ? MakeTerminal() : MakePipe();
    m_pid = Spawn(args, cwd, out.child, err.child, setup);
    close(out.child);
    close(err.child);
    m_out = out.parent;
    m_err = err.parent;
}

void RunningCli::ResizeTerminal(int columns)
{
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    if (ioctl(m_err, TIOCSWINSZ, &size) != 0)
        ADD_FAILURE() << "resize: " << std::strerror(errno);
    // The terminal is not the child's controlling terminal, so the size change alone would not
    // signal it.
    Signal(SIGWINCH);
}

// Ends a child that Finish has not reaped, and reaps it so that no zombie stays. After Finish all
// three members are -1 and nothing is left to do.
RunningCli::~RunningCli()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        CliResult ignored;
        Wait(m_pid, ignored);
    }
    if (m_out >= 0)
        close(m_out);
    if (m_err >= 0)
        close(m_err);
}

// Blocks until a line feed or the end arrives, keeping what was read beyond the line in m_pending.
// Output "a\nb" gives "a", then the unfinished "b", then empty strings.
std::string RunningCli::ReadLine()
{
    for (;;) {
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        char buffer[256];
        const ssize_t n = m_out < 0 ? 0 : read(m_out, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::exchange(m_pending, {});
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

// m_errSoFar is never trimmed here, so text that arrived earlier is found at once, and text split
// over two reads is found too.
bool RunningCli::WaitForErr(const std::string &text)
{
    while (m_errSoFar.find(text) == std::string::npos) {
        char buffer[256];
        const ssize_t n = m_err < 0 ? 0 : read(m_err, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_errSoFar.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

void RunningCli::Signal(int signalNumber)
{
    // m_pid is -1 after Finish or a failed start, and kill with -1 would signal every process the
    // test may reach.
    if (m_pid > 0)
        kill(m_pid, signalNumber);
}

// Starts from the text already read but not handed out, then adds the rest. The exchanges leave -1
// in the members, so the destructor neither closes a descriptor twice nor kills a process id that
// has been reaped.
CliResult RunningCli::Finish()
{
    CliResult result;
    result.out = std::exchange(m_pending, {});
    result.err = std::exchange(m_errSoFar, {});
    DrainAll({{std::exchange(m_out, -1), &result.out}, {std::exchange(m_err, -1), &result.err}});
    if (m_pid > 0)
        Wait(std::exchange(m_pid, -1), result);
    return result;
}

} // namespace tesselka::test
