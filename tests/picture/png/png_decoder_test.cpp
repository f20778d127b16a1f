// DecodePng on its own: how the rows reach the sink, and what damaged, cut and hostile files give.
// The pixels of every kind of PNG are compared with Qt's reader in png_oracle_test.cpp.

#include "picture/png/png_decoder.h"

#include "engine/conversion_error.h"

#include "tests/picture/recording_sink.h"
#include "tests/support/png_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 4 x 3 pixels of RGB, each its own colour.
Bytes SmallRgb(bool interlaced)
{
    std::vector<std::uint16_t> samples;
    for (int i = 0; i < 4 * 3 * 3; ++i)
        samples.push_back(static_cast<std::uint16_t>(i * 7));
    return PngBytes({4, 3, 8, 2, interlaced, {}}, samples);
}

TEST(PngDecoder, ReportsRowsInOrderAndAnInterlacedPictureAtTheEnd)
{
    RecordingSink plain;
    DecodePng(SmallRgb(false), plain);
    EXPECT_EQ(plain.begins, 1);
    EXPECT_EQ(plain.rowsReported, (std::vector<int>{1, 2, 3, 3}));
    EXPECT_EQ(plain.picture.At(1, 0), 0x231C15u); // samples 21, 28, 35: red in the low byte
    EXPECT_GE(plain.picture.decoderBytes, 4u * 8);

    RecordingSink interlaced;
    DecodePng(SmallRgb(true), interlaced);
    EXPECT_EQ(interlaced.rowsReported, (std::vector<int>{3}));
    EXPECT_EQ(interlaced.picture.words, plain.picture.words);
}

// In an interlaced picture of fewer than 8 bits a palette index past the palette is opaque
// black, where Qt gave the colour of index 0 (no PNG decoder's answer is right: the format makes
// the file an error). Without interlacing, index 0's colour as Qt gave it.
TEST(PngDecoder, GivesIndexesPastThePaletteTheirColours)
{
    const PngChunk palette{"PLTE", {10, 20, 30, 40, 50, 60}};
    const std::vector<std::uint16_t> indexes = {0, 1, 2, 3, 3, 2, 1, 0};
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        RecordingSink sink;
        DecodePng(PngBytes({4, 2, 2, 3, interlaced, {palette}}, indexes), sink);
        EXPECT_EQ(sink.picture.At(1, 0), 0x3C3228u);
        EXPECT_EQ(sink.picture.At(2, 0), interlaced ? 0u : 0x1E140Au);
    }
}

// A colour key in a picture of 16 bits a channel makes the pixels that match all 48 bits
// transparent. Qt's reader read such a file's 6-byte pixels into 8-byte ones, so every pixel came
// out shifted and with another pixel's sample as its alpha; the format has this.
TEST(PngDecoder, MakesTheSixteenBitColourKeyTransparent)
{
    const PngChunk key{"tRNS", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
    const std::vector<std::uint16_t> samples = {0x1234, 0x5678, 0x9ABC, 0x1234, 0x5678, 0x9ABD};
    RecordingSink sink;
    DecodePng(PngBytes({2, 1, 16, 2, false, {key}}, samples), sink);
    // 0x1234, 0x5678, 0x9ABD reduced: c * 255 / 65535 rounded is 18, 86, 154.
    EXPECT_EQ(sink.picture.words, (std::vector<std::uint32_t>{0xFFFFFF, 0x9A5612}));
}

Bytes WithChunkReplaced(const Bytes &file, std::size_t at, const PngChunk &chunk,
                        std::size_t oldSize)
{
    Bytes result(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
    const Bytes replacement = PngChunkBytes(chunk);
    result.insert(result.end(), replacement.begin(), replacement.end());
    result.insert(result.end(), file.begin() + static_cast<std::ptrdiff_t>(at + oldSize),
                  file.end());
    return result;
}

// Damaged, cut and hostile files each give one line with libspng's reason, the sink's own
// refusal passes through, and nothing is written to the console.
TEST(PngDecoder, RefusesDamagedFilesWithTheirReason)
{
    const Bytes whole = SmallRgb(false);
    const std::size_t idat = 8 + 25; // IDAT follows the signature and IHDR
    const std::size_t idatSize = whole.size() - idat - 12;
    const Bytes packed(whole.begin() + static_cast<std::ptrdiff_t>(idat + 8),
                       whole.begin() + static_cast<std::ptrdiff_t>(idat + idatSize - 4));
    Bytes garbled = packed;
    garbled[2] = static_cast<std::uint8_t>(garbled[2] ^ 0xFF);
    const Bytes shortData(packed.begin(), packed.begin() + 6);

    struct Case
    {
        const char *name;
        Bytes file;
        const char *reason;
    };
    const Case cases[] = {
        {"empty", {}, "the file is empty"},
        {"signature only", Bytes(whole.begin(), whole.begin() + 8), "end of stream"},
        {"cut in the header", Bytes(whole.begin(), whole.begin() + 20), "end of stream"},
        {"cut in the image data", Bytes(whole.begin(), whole.begin() + 50), "end of stream"},
        {"garbled image data", WithChunkReplaced(whole, idat, {"IDAT", garbled}, idatSize),
         "IDAT stream error"},
        {"image data too short", WithChunkReplaced(whole, idat, {"IDAT", shortData}, idatSize),
         "IDAT stream too short"},
        {"not a PNG", Bytes(40, 'G'), "invalid signature"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = FailureOf(DecodePng, c.file);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, ErrorKind::PictureUndecodable);
        EXPECT_EQ(failure->message,
                  std::string("cannot read picture: the PNG data is damaged or incomplete (")
                      + c.reason + ")");
    }
}

// A header that claims a huge size reaches the sink's check before anything of that size is
// allocated; one too wide for libspng to count its rows is refused as too wide by the decoder.
TEST(PngDecoder, RefusesHugeHeadersBeforeAllocating)
{
    struct Case
    {
        std::uint8_t widthTop; // the width's top byte: 0x7F is 2^31 - 1, 0x00 is 65535
        ErrorKind kind;
        int begins;
    };
    for (const Case &c :
         {Case{0x7F, ErrorKind::PictureTooWide, 0}, Case{0x00, ErrorKind::PictureTooLarge, 1}}) {
        SCOPED_TRACE(c.widthTop);
        const std::uint8_t top = c.widthTop, next = top == 0 ? 0 : 0xFF;
        const PngChunk header{"IHDR",
                              {top, next, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 8, 2, 0, 0, 0}};
        const Bytes file = WithChunkReplaced(SmallRgb(false), 8, header, 25);
        const auto failure = FailureOf(DecodePng, file);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, c.kind) << failure->message;
        EXPECT_EQ(failure->begins, c.begins);
    }
}

} // namespace
} // namespace tesselka::test
