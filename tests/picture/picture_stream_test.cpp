// Reading a picture file from a stream: bounded by the largest picture file, fed from a thread
// through a real pipe.

#include "engine/conversion_error.h"
#include "picture/picture_stream.h"

#include "tests/support/test_files.h"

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

// The reader stops at the first byte past the limit and says so; the writer then finds the pipe
// closed with most of its stream still unwritten.
TEST(PictureStream, LongerThanTheLimitIsRefusedWithoutReadingItAll)
{
    constexpr std::uint64_t kLimit = 1 << 20;
    constexpr std::uint64_t kStream = 64 * kLimit;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::uint64_t written = 0;
    std::thread writer([&] { written = test::FeedZeros(fds[1], kStream); });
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
        std::thread exact([&] { test::FeedZeros(fds[1], size); });
        EXPECT_EQ(static_cast<std::uint64_t>(ReadPictureStream(fds[0], kLimit).Size()), size);
        close(fds[0]);
        exact.join();
    }
}

} // namespace
} // namespace tesselka
