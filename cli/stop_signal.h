#pragma once

namespace tesselka {

// Ctrl-C and kill for tesselka-cli. The first SIGINT or SIGTERM only raises a flag, which the
// terminal host reads at the engine's next yield, so the run stops cleanly and leaves no temporary
// file; a second one ends the program at once (a picture that takes long to decode never yields),
// once the temporary files that have a name are removed (see RemoveTemporaryFilesBeforeExit).

// A read of standard input or a write of standard output that blocks (a pipe that nobody writes
// to or reads) ends at the first signal: they wait on a pipe that the handler writes to (see
// SetStreamStopDescriptor).

// Installs the handlers for SIGINT and SIGTERM. Call once, early in main.
void InstallStopSignalHandlers();

// The signal that asked the program to stop, or 0 while none has.
int StopSignal();

// Ends the program the way the stop signal would have, so that a calling shell sees the signal
// (a script's loop stops on Ctrl-C) rather than an ordinary exit code. Does nothing, and returns,
// while no stop signal has arrived.
void RaiseStopSignal();

} // namespace tesselka
