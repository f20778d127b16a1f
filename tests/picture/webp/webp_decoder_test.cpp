// DecodeWebp on its own: the canvas around a smaller first frame, how rows reach the sink, and
// what damaged, cut and hostile files give. Pictures and animations Qt can read too are compared
// with its reader in webp_oracle_test.cpp.

#include "picture/webp/webp_decoder.h"

#include "engine/conversion_error.h"

#include "tests/picture/recording_sink.h"
#include "tests/support/webp_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Filled(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    Bytes rgba;
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {r, g, b, a});
    return rgba;
}

// The canvas starts transparent, whatever the ANIM chunk's background colour, and whether or not
// the VP8X chunk says the animation has alpha (Qt left such a canvas as its allocation held it):
// outside the first frame it is white. The frame's own pixels are composed over white.
TEST(WebpDecoder, DrawsTheFirstFrameOntoATransparentCanvas)
{
    const Bytes frame = WebpStill(2, 2, Filled(2, 2, 200, 100, 0, 128), true);
    for (const bool alpha : {true, false}) {
        SCOPED_TRACE(alpha ? "alpha" : "no alpha");
        const Bytes file = WebpAnimation(6, 5, alpha, 0xFF0000FF, {{2, 2, true, frame}});
        RecordingSink sink;
        DecodeWebp(file, sink);
        ASSERT_EQ(sink.picture.width, 6);
        ASSERT_EQ(sink.picture.height, 5);
        EXPECT_EQ(sink.picture.At(0, 0), 0xFFFFFFu);
        EXPECT_EQ(sink.picture.At(5, 4), 0xFFFFFFu);
        EXPECT_EQ(sink.picture.At(1, 2), 0xFFFFFFu);
        // 200 * 128 / 255 + 127 = 227, 100 * 128 / 255 + 127 = 177, 0 + 127 = 127
        EXPECT_EQ(sink.picture.At(2, 2), 0x7FB1E3u);
        EXPECT_EQ(sink.picture.At(3, 3), 0x7FB1E3u);
        EXPECT_EQ(sink.rowsReported.front(), 2); // the rows above the frame at once
        EXPECT_EQ(sink.rowsReported.back(), 5);
    }
}

// A file larger than the pieces the incremental decoder is fed gives its rows as they come.
TEST(WebpDecoder, ReportsRowsAsTheyAreDecoded)
{
    std::mt19937 random(7);
    Bytes noise(4 * 300 * 300);
    for (std::uint8_t &b : noise)
        b = static_cast<std::uint8_t>(random());
    const Bytes file = WebpStill(300, 300, noise, true);
    ASSERT_GT(file.size(), 3u * 64 * 1024);
    RecordingSink sink;
    DecodeWebp(file, sink);
    ASSERT_GT(sink.rowsReported.size(), 2u);
    EXPECT_LT(sink.rowsReported.front(), 300);
    EXPECT_TRUE(std::is_sorted(sink.rowsReported.begin(), sink.rowsReported.end()));
    EXPECT_EQ(sink.rowsReported.back(), 300);
    EXPECT_GE(sink.picture.decoderBytes, 4u * 300 * 300); // lossless: libwebp's own picture
}

TEST(WebpDecoder, RefusesDamagedAndHostileFiles)
{
    std::vector<std::uint8_t> pattern;
    for (int i = 0; i < 4 * 32 * 32; ++i)
        pattern.push_back(static_cast<std::uint8_t>(i * 37));
    const Bytes lossless = WebpStill(32, 32, pattern, true);
    const Bytes lossy = WebpStill(32, 32, pattern, false);
    Bytes garbled = lossless;
    for (std::size_t at = 25; at < garbled.size(); at += 3)
        garbled[at] = static_cast<std::uint8_t>(~garbled[at]);
    // Canvases around a frame of 32 x 32: of 40000 pixels a side, which the sink refuses, and of
    // 2^24 a side, 2^48 pixels, which libwebp's demuxer refuses itself.
    const Bytes large = WebpAnimation(40000, 40000, true, 0, {{0, 0, true, lossy}});
    const Bytes huge = WebpAnimation(1 << 24, 1 << 24, true, 0, {{0, 0, true, lossy}});

    struct Case
    {
        const char *name;
        Bytes file;
        ErrorKind kind;
        std::string reason; // for PictureUndecodable
        int begins;
    };
    const Case cases[] = {
        {"empty", {}, ErrorKind::PictureUndecodable, "its container is damaged or cut", 0},
        {"not a WebP", Bytes(40, 'x'), ErrorKind::PictureUndecodable,
         "its container is damaged or cut", 0},
        {"cut lossless", Bytes(lossless.begin(), lossless.end() - 20),
         ErrorKind::PictureUndecodable, "its container is damaged or cut", 0},
        {"garbled lossless", garbled, ErrorKind::PictureUndecodable, "its bitstream is damaged", 1},
        {"a large canvas", large, ErrorKind::PictureTooLarge, "", 1},
        {"a huge canvas", huge, ErrorKind::PictureUndecodable, "its container is damaged or cut",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = FailureOf(DecodeWebp, c.file);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, c.kind) << failure->message;
        if (c.kind == ErrorKind::PictureUndecodable) {
            EXPECT_EQ(failure->message,
                      "cannot read picture: the WebP data is damaged or incomplete (" + c.reason
                          + ")");
        }
        EXPECT_EQ(failure->begins, c.begins);
    }
}

} // namespace
} // namespace tesselka::test
