// The picture loader in-process, for what the fixtures cannot show cheaply: crafted headers and
// pixel data, and the answers to damaged files.

#include "picture/picture_loader.h"

#include "engine/conversion_error.h"

#include "tests/support/bmp_bytes.h"
#include "tests/support/decoded_picture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

std::span<const std::uint8_t> Bytes(const std::string &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()};
}

TEST(PictureLoader, ReportsEachFailureByItsKind)
{
    TempFolder folder;
    WriteFileBytes(folder.Path() / "notes.png", "not a picture");
    struct Case
    {
        const char *file;
        ErrorKind kind;
    };
    const Case cases[] = {
        {"missing.png", ErrorKind::PictureMissing},
        {".", ErrorKind::PictureMissing},
        {"notes.png", ErrorKind::PictureUndecodable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        try {
            LoadDecodedPicture(folder.Path() / c.file);
            ADD_FAILURE() << "loaded";
        } catch (const ConversionError &error) {
            EXPECT_EQ(error.Kind(), c.kind);
        }
    }
    for (const char *fixture : {"too-wide.png", "too-large.png"}) {
        SCOPED_TRACE(fixture);
        try {
            LoadDecodedPicture(FixturePath(fixture));
            ADD_FAILURE() << "loaded";
        } catch (const ConversionError &error) {
            EXPECT_EQ(error.Kind(),
                      std::string_view(fixture) == "too-wide.png" ? ErrorKind::PictureTooWide
                                                                  : ErrorKind::PictureTooLarge);
        }
    }
}

// From memory the loader decodes exactly what it decodes from the file.
TEST(PictureLoader, DecodesFromMemoryAsFromTheFile)
{
    for (const char *fixture : {"3x2.bmp", "3x2.gif", "animated.gif", "grey-blocks.jpg",
                                "exif-rotated.jpg", "alpha.png", "wide-32768.png"}) {
        SCOPED_TRACE(fixture);
        const std::filesystem::path path = FixturePath(fixture);
        const DecodedPicture fromFile = LoadDecodedPicture(path);
        const DecodedPicture fromMemory = DecodedPictureOf(Bytes(ReadFileBytes(path)));
        EXPECT_GT(fromFile.width, 0);
        EXPECT_EQ(fromMemory.width, fromFile.width);
        EXPECT_EQ(fromMemory.height, fromFile.height);
        EXPECT_EQ(fromMemory.words, fromFile.words);
        EXPECT_EQ(fromFile.rowsDone, fromFile.height); // every row reported, the last one too
    }
}

// A BMP header whose row size, multiplied by its height as they stand, overflows 64 bits: a
// negative width with 64933 bits a pixel over 1572675 rows (found by the fuzzer). The loader
// still answers, and the sanitizer build sees no overflow on the way.
TEST(PictureLoader, RefusesHeadersWhoseSizesOverflow)
{
    const unsigned char bytes[] = {
        0x42, 0x4D, 0x4E, 0x00, 0x00, 0x00, 0x00, 0xBA, 0xBB, 0x06, 0x00, 0x00, 0x02, 0x28, 0x00,
        0x01, 0x00, 0x7F, 0xFE, 0x8C, 0x4E, 0x86, 0xBD, 0x00, 0xE8, 0xFF, 0x00, 0x00, 0xA5, 0xFD,
        0x00, 0x00, 0x00, 0x00, 0x13, 0x1B, 0x13, 0x00, 0x00, 0x00, 0x00, 0x5B, 0x00,
    };
    try {
        DecodedPictureOf(std::span<const std::uint8_t>(bytes, sizeof bytes));
        ADD_FAILURE() << "decoded";
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.Kind(), ErrorKind::PictureUndecodable) << error.what();
    }
}

// A flipped bit in a JPEG's coded data: libjpeg decodes past it and only warns. The loader takes
// the warning as the reason, and the whole file still loads.
TEST(PictureLoader, RefusesAJpegWhoseCodedDataLibjpegWarnsAbout)
{
    std::string bytes = ReadFileBytes(FixturePath("grey-blocks.jpg"));
    bytes[150] = static_cast<char>(~bytes[150]);
    try {
        DecodedPictureOf(Bytes(bytes));
        ADD_FAILURE() << "decoded";
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.Kind(), ErrorKind::PictureUndecodable);
        EXPECT_STREQ(error.what(),
                     "cannot read picture: the JPEG data is damaged or incomplete "
                     "(Corrupt JPEG data: bad Huffman code)");
    }
    EXPECT_GT(DecodedPictureOf(Bytes(ReadFileBytes(FixturePath("grey-blocks.jpg")))).width, 0);
}

std::span<const std::uint8_t> BytesOf(const std::vector<std::uint8_t> &bytes)
{
    return bytes;
}

// The decoder's failure for `bytes`, or "decoded".
std::string DecodeFailure(std::span<const std::uint8_t> bytes, ErrorKind expected)
{
    try {
        DecodedPictureOf(bytes);
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.Kind(), expected) << error.what();
        return error.what();
    }
    return "decoded";
}

// A file that starts with "BM" goes straight to Qt's BMP reader; whatever follows, it is refused
// as a damaged BMP, the same answer as when every plugin was asked first.
TEST(PictureLoader, RefusesWhatOnlyStartsLikeABmp)
{
    const std::string damaged = "cannot read picture: the BMP data is damaged or incomplete (";
    struct Case
    {
        const char *name;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"the signature alone", "BM", damaged + "Unable to read image data)"},
        {"text after it", "BM is not a picture\n", damaged + "Unable to read image data)"},
        {"zeros after it", "BM" + std::string(60, '\0'), damaged + "Unable to read image data)"},
        {"a GIF's bytes after it", "BMGIF89a" + std::string(20, '\0'),
         damaged + "Unable to read image data)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeFailure(Bytes(c.bytes), ErrorKind::PictureUndecodable), c.message);
    }
}

// Qt leaves the pixels that run-length codes never reach as its allocation held them, so such a
// file would give a different table on every run; it is refused. Codes that set every pixel
// decode to the palette's colours (index 0 blue, index 1 red), in both RLE kinds.
TEST(PictureLoader, RefusesRunLengthBmpsWhoseCodesLeavePixelsUnset)
{
    // One row of index 1, end of line, end of bitmap, in a picture of 16 x 16.
    EXPECT_EQ(DecodeFailure(BytesOf(RunLengthBmp(16, 16, 1, {16, 1, 0, 0, 0, 1})),
                            ErrorKind::PictureUndecodable),
              "cannot read picture: the BMP data is damaged or incomplete (its run-length codes "
              "end before its last pixel)");
    EXPECT_EQ(DecodeFailure(BytesOf(RunLengthBmp(16, 16, 2, {16, 0x11, 0, 0, 0, 1})),
                            ErrorKind::PictureUndecodable),
              "cannot read picture: the BMP data is damaged or incomplete (its run-length codes "
              "end before its last pixel)");
    EXPECT_EQ(DecodeFailure(BytesOf(RunLengthBmp(4, 2, 1, {4, 1, 0, 2, 200, 200, 0, 1})),
                            ErrorKind::PictureUndecodable),
              "cannot read picture: the BMP data is damaged or incomplete (its run-length codes "
              "skip pixels)");

    struct Whole
    {
        int compression;
        std::vector<std::uint8_t> codes;
    };
    // Bottom row blue, red, red; top row red, blue, blue.
    for (const Whole &c : {Whole{1, {1, 0, 2, 1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 1}},
                           Whole{2, {1, 0x00, 2, 0x11, 0, 0, 1, 0x11, 2, 0x00, 0, 1}}}) {
        SCOPED_TRACE(c.compression);
        const DecodedPicture picture
            = DecodedPictureOf(BytesOf(RunLengthBmp(3, 2, c.compression, c.codes)));
        ASSERT_EQ(picture.width, 3);
        ASSERT_EQ(picture.height, 2);
        const std::uint32_t red = 0x0000FF, blue = 0xFF0000;
        EXPECT_EQ(picture.At(0, 1), blue);
        EXPECT_EQ(picture.At(1, 1), red);
        EXPECT_EQ(picture.At(2, 1), red);
        EXPECT_EQ(picture.At(0, 0), red);
        EXPECT_EQ(picture.At(1, 0), blue);
        EXPECT_EQ(picture.At(2, 0), blue);
    }
}

// Every 16-bit pattern, in 5-5-5 and in 5-6-5, widens to the full range: each channel's value
// times 255 over its largest, so that white is #FFFFFF and black #000000. The top bit of 5-5-5
// is not part of the colour.
TEST(PictureLoader, WidensSixteenBitBmpChannelsToTheFullRange)
{
    struct Layout
    {
        const char *name;
        std::vector<std::uint32_t> masks;
        int redShift, greenShift, greenBits;
    };
    for (const Layout &c :
         {Layout{"5-5-5", {}, 10, 5, 5}, Layout{"5-6-5", {0xF800, 0x07E0, 0x001F}, 11, 5, 6}}) {
        SCOPED_TRACE(c.name);
        const DecodedPicture picture = DecodedPictureOf(BytesOf(EveryPatternBmp(c.masks)));
        ASSERT_EQ(picture.width, 256);
        ASSERT_EQ(picture.height, 256);
        const auto widen = [](std::uint32_t value, int bits) {
            const std::uint32_t largest = (1u << bits) - 1;
            return (value * 255 + largest / 2) / largest;
        };
        int wrong = 0;
        for (std::uint32_t pattern = 0; pattern < 65536; ++pattern) {
            const std::uint32_t red = widen(pattern >> c.redShift & 31, 5);
            const std::uint32_t green
                = widen(pattern >> c.greenShift & ((1u << c.greenBits) - 1), c.greenBits);
            const std::uint32_t blue = widen(pattern & 31, 5);
            const std::uint32_t expected = red | green << 8 | blue << 16;
            const std::uint32_t got
                = picture.At(static_cast<int>(pattern % 256), static_cast<int>(pattern / 256));
            if (got != expected && ++wrong <= 5)
                ADD_FAILURE() << std::hex << "pattern " << pattern << ": " << got << ", not "
                              << expected;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(picture.At(255, 255), 0xFFFFFFu); // 0xFFFF
        EXPECT_EQ(picture.At(0, 0), 0x000000u);
    }
}

// A BMP whose file header puts the pixels inside the headers (offset 0) is read from right after
// them, as its own layout has them; cut there, it is refused before anything is allocated for it,
// although the structure check, which counts from the stated offset, finds room for every row.
TEST(PictureLoader, RefusesACutBmpWhoseOffsetPointsIntoItsHeadersBeforeAllocating)
{
    std::string bytes = ReadFileBytes(FixturePath("3x2.bmp")).substr(0, 70); // 16 of 24 bytes
    bytes[10] = bytes[11] = bytes[12] = bytes[13] = '\0';
    DecodedPicture picture;
    try {
        DecodePicture(Bytes(bytes), picture);
        ADD_FAILURE() << "decoded";
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.Kind(), ErrorKind::PictureUndecodable);
        EXPECT_STREQ(error.what(), "cannot read picture: the BMP data is damaged or incomplete "
                                   "(the file ends before its last row)");
    }
    EXPECT_EQ(picture.width, 0) << "the sink was asked for the picture's memory";
    EXPECT_TRUE(picture.words.empty());
}

// A GIF's first image whose LZW codes stop before its last pixel: Qt gives the rest black. Its
// smallest form: a 2 x 1 screen and image whose codes are a clear code, index 0 and the end code.
TEST(PictureLoader, RefusesAGifWhoseCodesEndBeforeTheLastPixel)
{
    // clang-format off
    const std::vector<std::uint8_t> gif = {
        'G', 'I', 'F', '8', '9', 'a',  2, 0,  1, 0,  0x80, 0, 0,  0, 0, 0,  255, 255, 255,
        0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,  2,  2, 0x44, 0x01,  0,  0x3B,
    };
    // clang-format on
    EXPECT_EQ(DecodeFailure(BytesOf(gif), ErrorKind::PictureUndecodable),
              "cannot read picture: the GIF data is damaged or incomplete (its image data ends "
              "before its last pixel)");
    std::vector<std::uint8_t> whole = gif;
    whole[6] = whole[24] = 1; // 1 x 1: the one index is all it needs
    const DecodedPicture one = DecodedPictureOf(BytesOf(whole));
    EXPECT_EQ(one.width, 1);
    EXPECT_EQ(one.height, 1);
}

// Qt's GIF reader takes a screen of fewer than 16384 x 16384 pixels, whatever the allocation
// limit: at that size the loader says so, not that the data is damaged.
TEST(PictureLoader, NamesTheGifReadersLimit)
{
    // clang-format off
    std::vector<std::uint8_t> gif = {
        'G', 'I', 'F', '8', '9', 'a',  0x00, 0x40,  0x00, 0x40,  0x80, 0, 0,  0, 0, 0,  255, 255, 255,
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,  2,  2, 0x44, 0x01,  0,  0x3B,
    };
    // clang-format on
    EXPECT_EQ(DecodeFailure(BytesOf(gif), ErrorKind::PictureTooLarge),
              "picture is 16384 x 16384 pixels; at most 268435455 are supported in a GIF");
}

} // namespace
} // namespace tesselka::test
