#pragma once

#include <csignal> // with sigaction(), which POSIX adds to it

namespace tesselka {

// The signals that end a program by default and that a user, a shell or a limit sends: hang-up,
// Ctrl-C, kill, the two user signals, the timers, the CPU and file size limits, a broken pipe. A
// program that writes pages catches them all, so that a temporary file with a name (on a file
// system without unnamed ones) is removed before the program ends by the signal
// (RemoveTemporaryFilesBeforeExit, replacing_file.h).
inline constexpr int kStopSignals[] = {SIGHUP,    SIGINT,  SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                       SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPIPE, SIGPROF};

// Sets `handler` (with its siginfo) for every one of kStopSignals but those the program was
// started with ignored (nohup's SIGHUP), which stay ignored. SA_RESTART: a call the signal
// interrupts (a write of the page, a read of the picture) goes on instead of failing with EINTR,
// so that a stop is always reported as a stop; the program learns of it at its next yield.
inline void HandleStopSignals(void (*handler)(int, siginfo_t *, void *))
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    for (const int signalNumber : kStopSignals) {
        struct sigaction before = {};
        if (sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace tesselka
