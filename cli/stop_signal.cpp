#include "cli/stop_signal.h"

#include "engine/output/stop_signals.h"
#include "picture/stream_stop.h"

#include <fcntl.h>
#include <unistd.h>

namespace tesselka {

void InstallStopSignalHandlers()
{
    // The streams, which can block for ever, wait on the stop pipe as well (see WaitForStream).
    int stopPipe[2] = {-1, -1}; // the handler writes to [1]; the streams wait on [0]
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) == 0)
        SetStreamStopDescriptor(stopPipe[0]);
    CatchStopSignals(stopPipe[1]);
}

int StopSignal()
{
    return CaughtStopSignal();
}

void RaiseStopSignal()
{
    EndByCaughtStopSignal();
}

} // namespace tesselka
