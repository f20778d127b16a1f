#include "cli/standard_output.h"

#include "engine/conversion_error.h"
#include "engine/output/descriptor_write.h"
#include "engine/system_reason.h"
#include "picture/stream_stop.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

namespace tesselka {

namespace {

std::atomic<bool> g_failed{false};
std::atomic<bool> g_closed{false};
std::atomic<bool> g_readerGone{false};
std::mutex g_printing;

std::string CannotWrite(int error)
{
    return "cannot write standard output: " + (g_closed ? "it is closed" : SystemReason(error != 0 ? error : EIO));
}

// Writes all of `bytes` to standard output. Returns 0, the error of the write that failed, or
// ECANCELED when a stop signal arrived while the stream took nothing. A write into a pipe that has
// room takes some bytes before it would block, and a signal then ends it with what it took, so
// the wait before each write is where a stop is seen.
int WriteAll(std::string_view bytes)
{
    if (g_closed)
        return EBADF;
    return WriteToDescriptor(STDOUT_FILENO, bytes,
                             [] { return WaitForStream(STDOUT_FILENO, POLLOUT) ? 0 : ECANCELED; });
}

} // namespace

void StandardOutputPage::Write(std::string_view bytes)
{
    const int error = WriteAll(bytes);
    if (error == ECANCELED)
        throw ConversionError(ErrorKind::Cancelled, "the conversion was stopped");
    if (error == EPIPE && !g_closed) {
        g_failed = true;
        g_readerGone = true;
        throw ConversionError(ErrorKind::Cancelled, "standard output has no reader");
    }
    if (error != 0) {
        g_failed = true;
        throw ConversionError(ErrorKind::OutputNotWritable, CannotWrite(error));
    }
}

bool PrintToStandardOutput(std::string_view text)
{
    const std::lock_guard lock(g_printing);
    if (g_failed)
        return false;
    const int error = WriteAll(text);
    if (error == 0)
        return true;
    if (error == ECANCELED) // the stop is what the program reports
        return false;
    g_failed = true;
    if (error == EPIPE && !g_closed) {
        g_readerGone = true;
        return false;
    }
    std::fputs(("tesselka-cli: " + CannotWrite(error) + "\n").c_str(), stderr);
    return false;
}

void SetStandardOutputClosed()
{
    g_closed = true;
}

bool StandardOutputFailed()
{
    return g_failed;
}

bool StandardOutputReaderGone()
{
    return g_readerGone;
}

void EndAsTheClosedPipeWants()
{
    if (!g_readerGone)
        return;
    std::fflush(stderr);
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
}

} // namespace tesselka
