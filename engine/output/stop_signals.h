#pragma once

namespace tesselka {

// The signals that end a program by default and that a user, a shell or a limit sends: hang-up,
// Ctrl-C, kill, the two user signals, the timers, the CPU and file size limits, a broken pipe. A
// program that writes pages catches them all, so that a temporary file with a name (on a file
// system without unnamed ones) is removed before the program ends by the signal
// (RemoveTemporaryFilesBeforeExit, replacing_file.h).
extern const int kStopSignals[11];

// Catches every one of kStopSignals but those the program was started with ignored (nohup's
// SIGHUP), which stay ignored. The first that arrives is only noted (CaughtStopSignal), and a
// byte is written to `wakeDescriptor` (a pipe's end, or -1 for none), so that what waits on the
// pipe's other end wakes; the program learns of the stop at its next yield, stops cleanly and
// then ends by the signal (EndByCaughtStopSignal). A second one ends the program at once (a
// picture that takes long to decode never yields), once the temporary files that have a name are
// removed. A SIGPIPE that the kernel sends for the program's own write to a pipe nobody reads is
// no stop: the write fails with EPIPE, which the writer reports. SA_RESTART: a call a signal
// interrupts (a write of the page, a read of the picture) goes on instead of failing with EINTR,
// so that a stop is always reported as a stop. Call once, early in main.
void CatchStopSignals(int wakeDescriptor);

// The signal that asked the program to stop, or 0 while none has.
int CaughtStopSignal();

// Ends the program the way the caught stop signal would have, so that a calling shell sees the
// signal (a script's loop stops on Ctrl-C) rather than an ordinary exit code. Does nothing, and
// returns, while no stop signal has arrived.
void EndByCaughtStopSignal();

} // namespace tesselka
