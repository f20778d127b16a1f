#include "engine/output/stop_signals.h"

#include "engine/output/replacing_file.h"

#include <unistd.h>

#include <csignal> // with sigaction(), which POSIX adds to it

namespace tesselka {

const int kStopSignals[11] = {SIGHUP,    SIGINT,  SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPIPE, SIGPROF};

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
int g_wakeDescriptor = -1;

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
    // Wakes a wait on the pipe: a read or write of a stream that blocks, whose restarted call
    // would not end, or the window's event loop.
    if (g_wakeDescriptor >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = write(g_wakeDescriptor, &byte, 1);
    }
}

} // namespace

void CatchStopSignals(int wakeDescriptor)
{
    g_wakeDescriptor = wakeDescriptor;
    struct sigaction action = {};
    action.sa_sigaction = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    for (const int signalNumber : kStopSignals) {
        struct sigaction before = {};
        if (sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

int CaughtStopSignal()
{
    return g_stopSignal;
}

void EndByCaughtStopSignal()
{
    const int signalNumber = g_stopSignal;
    if (signalNumber == 0)
        return;
    RestoreDefault(signalNumber);
    raise(signalNumber);
}

} // namespace tesselka
