// Reading a picture file from a stream: bounded by the largest picture file, fed from a thread
// through a real pipe.

#include "engine/conversion_error.h"
#include "picture/picture_stream.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>

namespace tesselka {
namespace {

// Writes zeros into `descriptor` until `bytes` are out or the reader has gone (EPIPE: SIGPIPE is
// blocked on this thread, so the write fails instead of ending the test). Returns what went in.
std::uint64_t Feed(int descriptor, std::uint64_t bytes)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    const std::string block(1 << 20, '\0');
    std::uint64_t written = 0;
    while (written < bytes) {
        const ssize_t n = write(descriptor, block.data(),
                                static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), bytes - written)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::uint64_t>(n);
    }
    close(descriptor);
    // A SIGPIPE left pending on this thread goes with it.
    return written;
}

// The reader stops at the first byte past the limit and says so; the writer then finds the pipe
// closed with most of its stream still unwritten.
TEST(PictureStream, LongerThanTheLimitIsRefusedWithoutReadingItAll)
{
    constexpr std::uint64_t kLimit = 1 << 20;
    constexpr std::uint64_t kStream = 64 * kLimit;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::uint64_t written = 0;
    std::thread writer([&] { written = Feed(fds[1], kStream); });
    try {
        ReadPictureStream(fds[0], kLimit);
        ADD_FAILURE() << "no error";
    } catch (const ConversionError &e) {
        EXPECT_EQ(e.Kind(), ErrorKind::PictureUnreadable);
        EXPECT_STREQ(e.what(), "cannot read picture: it is larger than 1 MB, the largest picture file taken");
    }
    close(fds[0]);
    writer.join();
    EXPECT_GT(written, kLimit);
    EXPECT_LT(written, kLimit + (8u << 20)) << "read on after the limit";

    // Exactly the limit is taken, and so is an empty stream, for the decoder to refuse.
    for (const std::uint64_t size : {kLimit, std::uint64_t{0}}) {
        ASSERT_EQ(pipe(fds), 0);
        std::thread exact([&] { Feed(fds[1], size); });
        EXPECT_EQ(static_cast<std::uint64_t>(ReadPictureStream(fds[0], kLimit).size()), size);
        close(fds[0]);
        exact.join();
    }
}

} // namespace
} // namespace tesselka
