#pragma once

namespace tesselka {

// Reads and writes of streams (standard input and output: pipes, terminals) can block for ever
// on a writer that sends nothing or a reader that takes nothing, and a signal handler that
// restarts the system's calls would not end them. They wait here first, on the stream and on a
// descriptor that becomes readable when the program is asked to stop (the read end of a pipe that
// the stop signal's handler writes to).

// Sets that stop descriptor for the whole program; -1, the default, for none.
void SetStreamStopDescriptor(int descriptor);

// Waits until `descriptor` is ready for `events` (POLLIN, POLLOUT, or an error or hang-up that
// the next read or write then reports). Returns false, at once, when the stop descriptor is
// readable. A file is always ready.
bool WaitForStream(int descriptor, short events);

} // namespace tesselka
