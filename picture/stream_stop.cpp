#include "picture/stream_stop.h"

#include <poll.h>

#include <atomic>
#include <cerrno>

namespace tesselka {

namespace {

std::atomic<int> g_stop{-1};

} // namespace

void SetStreamStopDescriptor(int descriptor)
{
    g_stop = descriptor;
}

bool WaitForStream(int descriptor, short events)
{
    pollfd fds[2] = {{descriptor, events, 0}, {g_stop, POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    for (;;) {
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue; // the handler has written to the stop descriptor, seen next time
            return true;  // the read or write itself reports what is wrong
        }
        if (count == 2 && fds[1].revents != 0)
            return false;
        if (fds[0].revents != 0)
            return true;
    }
}

} // namespace tesselka
