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

// Up to the picture: a stream that starts as no picture is read no further than its first 12
// bytes (`yes | tesselka-cli -`), and one that starts with an uncompressed BMP no further than its
// last row, whatever follows; the writer finds the pipe closed.
TEST(PictureStream, UpToThePictureStopsWhereThePictureEnds)
{
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 30;
    constexpr std::uint64_t kStream = 64u << 20;
    // 2 x 2 pixels of 24 bits: two rows of 6 bytes, each padded to 8.
    const std::string bmp = std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0"
                                        "\x01\0\x18\0", 30)
        + std::string(24, '\0') + std::string(16, '\x7F');
    struct Case
    {
        const char *name;
        std::string start;
        std::size_t read;
    };
    const Case cases[] = {
        {"no picture", "y\ny\ny\ny\ny\ny\n", 12},
        {"an uncompressed BMP", bmp, 14 + 40 + 16 + 4 * 256 + 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::uint64_t written = 0;
        std::thread writer([&] {
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            if (write(fds[1], c.start.data(), c.start.size()) == static_cast<ssize_t>(c.start.size()))
                written = c.start.size() + test::FeedZeros(fds[1], kStream);
            else
                close(fds[1]);
        });
        const PictureBytes bytes = ReadPictureStream(fds[0], kLimit, true);
        close(fds[0]);
        writer.join();
        EXPECT_EQ(bytes.Size(), c.read);
        EXPECT_TRUE(std::equal(c.start.begin(), c.start.begin() + static_cast<std::ptrdiff_t>(std::min(c.read, c.start.size())), bytes.View().begin()));
        EXPECT_LT(written, std::uint64_t{8} << 20) << "read on after the picture";
    }
}

} // namespace
} // namespace tesselka
