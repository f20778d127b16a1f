#include "cli/stop_signal.h"

#include "engine/output/replacing_file.h"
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

extern "C" void OnStopSignal(int signalNumber)
{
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
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: a write of the HTML file that the signal interrupts goes on instead of failing
    // with EINTR, so a stop is always reported as a stop and never as an unwritable file. The
    // streams, which can block for ever, wait on the stop pipe as well (see WaitForStream).
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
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
