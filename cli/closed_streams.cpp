#include "cli/closed_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tesselka {

namespace {

// Returns true when `descriptor` was closed; it is then /dev/null, open for reading and writing.
bool Hold(int descriptor)
{
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
        return false;
    // The lowest free number: `descriptor` itself while the ones below it are open, which they
    // are, in the order the streams are held.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != descriptor) {
        dup2(null, descriptor);
        close(null);
    }
    return true;
}

} // namespace

ClosedStreams HoldClosedStreams()
{
    ClosedStreams closed;
    closed.input = Hold(STDIN_FILENO);
    closed.output = Hold(STDOUT_FILENO);
    Hold(STDERR_FILENO); // no message can say so; the messages are then lost, and no file gets them
    return closed;
}

} // namespace tesselka
