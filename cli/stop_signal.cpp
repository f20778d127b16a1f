#include "cli/stop_signal.h"

#include "engine/output/replacing_file.h"
#include "engine/output/stop_signals.h"
#include "picture/stream_stop.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal> // with sigaction(), which POSIX adds to it

namespace tesselka {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
int g_stopPipe[2] = {-1, -1}; // the handler writes to [1]; the streams wait on [0]

void RestoreDefault(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

// A SIGPIPE that the kernel sends for a write to a pipe nobody reads: the write then fails with
// EPIPE, after which the program ends by SIGPIPE once its run has cleaned up. The kernel names the
// writing process itself as the sender; a SIGPIPE from kill names another.
bool IsOwnBrokenPipe(int signalNumber, const siginfo_t *info)
{
    return signalNumber == SIGPIPE && info != nullptr && info->si_code == SI_USER
        && info->si_pid == getpid();
}

extern "C" void OnStopSignal(int signalNumber, siginfo_t *info, void *)
{
    if (IsOwnBrokenPipe(signalNumber, info))
        return;
    if (g_stopSignal != 0) {
        // Asked twice: the run has not reached a yield since the first, so do not wait for it,
        // only for the removal of the temporary files that the runs could not remove themselves.
        RemoveTemporaryFilesBeforeExit();
        RestoreDefault(signalNumber);
        raise(signalNumber);
        return;
    }
    g_stopSignal = signalNumber;
    // Wakes a read or write of a stream that blocks: the restarted call would not end.
    if (g_stopPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = write(g_stopPipe[1], &byte, 1);
    }
}

} // namespace

void InstallStopSignalHandlers()
{
    if (pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) == 0)
        SetStreamStopDescriptor(g_stopPipe[0]);
    // The streams, which can block for ever, wait on the stop pipe as well (see WaitForStream).
    HandleStopSignals(OnStopSignal);
}

int StopSignal()
{
    return g_stopSignal;
}

void RaiseStopSignal()
{
    const int signalNumber = g_stopSignal;
    if (signalNumber == 0)
        return;
    RestoreDefault(signalNumber);
    raise(signalNumber);
}

} // namespace tesselka
