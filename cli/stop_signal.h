#pragma once

namespace tesselka {

// Ctrl-C, kill and the other signals that end a program by default, for tesselka-cli. The first
// of them only raises a flag, which the terminal host reads at the engine's next yield, so the run
// stops cleanly and leaves no temporary file, also the named one of a file system without unnamed
// files; then the program ends by that signal. A second one ends the program at once (a picture
// that takes long to decode never yields), once the temporary files that have a name are removed
// (see RemoveTemporaryFilesBeforeExit). A SIGPIPE that a write to a closed pipe brings is no stop:
// the write fails, and the program reports it.

// A read of standard input or a write of standard output that blocks (a pipe that nobody writes
// to or reads) ends at the first signal: they wait on a pipe that the handler writes to (see
// SetStreamStopDescriptor).

// Installs the handlers for kStopSignals (but for one the program was started with ignored, as
// nohup starts it with SIGHUP). Call once, early in main.
void InstallStopSignalHandlers();

// The signal that asked the program to stop, or 0 while none has.
int StopSignal();

// Ends the program the way the stop signal would have, so that a calling shell sees the signal
// (a script's loop stops on Ctrl-C) rather than an ordinary exit code. Does nothing, and returns,
// while no stop signal has arrived.
void RaiseStopSignal();

} // namespace tesselka
