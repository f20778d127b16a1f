// DecodeGif on its own: where it gives the format's answer rather than Qt's, how rows reach the
// sink, and what damaged, cut and hostile files give. The first frames of every other kind of GIF
// are compared with Qt's reader in gif_oracle_test.cpp.

#include "picture/gif/gif_decoder.h"

#include "engine/conversion_error.h"

#include "tests/picture/recording_sink.h"
#include "tests/support/gif_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Four colours: red, green, blue, grey.
const Bytes kColors = {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128};
constexpr std::uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kGrey = 0x808080;

GifImage Image(int left, int top, int width, int height, bool interlaced,
               std::vector<std::uint8_t> indexes)
{
    return GifImage{left, top, width, height, interlaced, {}, -1, std::move(indexes)};
}

// The uncovered screen takes the background colour of the global table, which the format names,
// also when the image has a table of its own (Qt gave black there).
TEST(GifDecoder, TakesTheBackgroundFromTheGlobalTable)
{
    GifImage image = Image(1, 0, 1, 1, false, {0});
    image.colors = {9, 9, 9, 8, 8, 8}; // its own table: index 0 is #090909
    const Bytes file = GifBytes({3, 1, kColors, 3, {image}});
    RecordingSink sink;
    DecodeGif(file, sink);
    EXPECT_EQ(sink.picture.words, (std::vector<std::uint32_t>{kGrey, 0x090909, kGrey}));
}

// An interlaced image of 3 or 4 rows holds them as 0, 2, 1(, 3): Qt put them elsewhere.
TEST(GifDecoder, PutsTheRowsOfShortInterlacedImagesInTheirPlaces)
{
    for (const int height : {3, 4}) {
        SCOPED_TRACE(height);
        std::vector<std::uint8_t> indexes;
        for (int y = 0; y < height; ++y)
            indexes.push_back(static_cast<std::uint8_t>(y));
        RecordingSink sink;
        DecodeGif(GifBytes({1, height, kColors, 0, {Image(0, 0, 1, height, true, indexes)}}), sink);
        std::vector<std::uint32_t> expected = {kRed, kGreen, kBlue, kGrey};
        expected.resize(static_cast<std::size_t>(height));
        EXPECT_EQ(sink.picture.words, expected);
        EXPECT_EQ(sink.rowsReported, (std::vector<int>{height}));
    }
}

// Rows above the image are final at once, the image's as they come, the rest at the end.
TEST(GifDecoder, ReportsRowsAsTheyBecomeFinal)
{
    RecordingSink sink;
    DecodeGif(GifBytes({2, 5, kColors, 1, {Image(0, 1, 2, 2, false, {0, 1, 2, 3})}}), sink);
    EXPECT_EQ(sink.rowsReported, (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(sink.picture.At(0, 0), kGreen); // the background, index 1
    EXPECT_EQ(sink.picture.At(1, 2), kGrey);
    EXPECT_EQ(sink.picture.At(1, 4), kGreen);
    EXPECT_GE(sink.picture.decoderBytes, 2u);
}

TEST(GifDecoder, RefusesDamagedAndHostileFiles)
{
    const Bytes whole = GifBytes({4, 4, kColors, 0, {Image(0, 0, 4, 4, false, Bytes(16, 2))}});
    Bytes huge = whole; // a screen of 65535 x 65535 over an image of 4 x 4
    for (std::size_t at = 6; at < 10; ++at)
        huge[at] = 0xFF;
    Bytes noImage(whole.begin(), whole.begin() + 13 + 12); // the screen and its table
    noImage.push_back(0x3B);                               // the trailer

    struct Case
    {
        const char *name;
        Bytes file;
        ErrorKind kind;
        std::string message;
        int begins = 0; // the sink is told the size once the image's descriptor is read
    };
    const std::string damaged = "cannot read picture: the GIF data is damaged or incomplete";
    const Case cases[] = {
        {"empty",
         {},
         ErrorKind::PictureUndecodable,
         damaged + " (the file ends before its first image is complete)"},
        {"not a GIF", Bytes(20, 'x'), ErrorKind::PictureUndecodable,
         damaged + " (it does not start as a GIF does)"},
        {"cut in its screen", Bytes(whole.begin(), whole.begin() + 9),
         ErrorKind::PictureUndecodable, damaged + " (a descriptor is missing)"},
        {"cut in its image", Bytes(whole.begin(), whole.end() - 5), ErrorKind::PictureUndecodable,
         damaged + " (the file ends before its first image is complete)", 1},
        {"no image", noImage, ErrorKind::PictureUndecodable, damaged + " (it holds no image)"},
        {"a huge screen", huge, ErrorKind::PictureTooLarge,
         "picture is 65535 x 65535 pixels; at most 268435455 are supported in a GIF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = FailureOf(DecodeGif, c.file);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, c.kind);
        EXPECT_EQ(failure->message, c.message);
        EXPECT_EQ(failure->begins, c.begins);
    }
}

} // namespace
} // namespace tesselka::test
