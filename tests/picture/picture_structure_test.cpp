// The structure checks on whole files of a few bytes each, and on the same files cut or damaged at
// the one place each check looks.

#include "picture/picture_structure.h"

#include "tests/support/bmp_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesselka {
namespace {

using Bytes = std::vector<std::uint8_t>;

// clang-format off
// 2 x 2 pixels in 24 bits: two rows of 6 bytes, each padded to 8.
const Bytes kBmp = {
    'B', 'M', 70, 0, 0, 0,  0, 0, 0, 0,  54, 0, 0, 0,          // file header, pixels at 54
    40, 0, 0, 0,  2, 0, 0, 0,  2, 0, 0, 0,  1, 0,  24, 0,        // info header: 2 x 2, 24 bits
    0, 0, 0, 0,  16, 0, 0, 0,  0x13, 0x0B, 0, 0,  0x13, 0x0B, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    1, 2, 3, 4, 5, 6, 0, 0,                                      // bottom row
    7, 8, 9, 10, 11, 12, 0, 0,                                   // top row
};
// 1 x 1 pixel, a global colour table of two entries, one image, the trailer.
const Bytes kGif = {
    'G', 'I', 'F', '8', '9', 'a',  1, 0,  1, 0,  0x80, 0, 0,     // screen of 1 x 1, global table
    0, 0, 0,  255, 255, 255,                                     // the table
    0x21, 0xF9, 4, 0, 0, 0, 0, 0,                                // a graphic control extension
    0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                             // the image descriptor
    2,  2, 0x44, 0x01,  0,                                       // code size, one sub-block, end
    0x3B,                                                        // the trailer
};
// Start of image, an APP0 segment, a scan with coded data holding a coded FF and a restart
// marker, the end marker.
const Bytes kJpeg = {
    0xFF, 0xD8,
    0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,
    0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0,
    0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD0, 0x78,
    0xFF, 0xD9,
};
// 1 x 1 pixel of RGB: IHDR, one IDAT, IEND, each with its CRC-32.
const Bytes kPng = {
    0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
    0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0,  0x90, 0x77, 0x53, 0xDE,
    0, 0, 0, 12, 'I', 'D', 'A', 'T', 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01,
    0x01, 0x00,  0xC9, 0xFE, 0x92, 0xEF,
    0, 0, 0, 0, 'I', 'E', 'N', 'D',  0xAE, 0x42, 0x60, 0x82,
};
// A RIFF container of 18 bytes after its size: "WEBP" and one VP8L chunk of 5 bytes (a 1 x 1
// lossless header), padded to an even length.
const Bytes kWebp = {
    'R', 'I', 'F', 'F',  18, 0, 0, 0,  'W', 'E', 'B', 'P',
    'V', 'P', '8', 'L',  5, 0, 0, 0,  0x2F, 0, 0, 0, 0,  0,
};
// An animation's container: VP8X, ANIM, one ANMF of 16 bytes (its frame's chunks left out).
const Bytes kAnimatedWebp = {
    'R', 'I', 'F', 'F',  60, 0, 0, 0,  'W', 'E', 'B', 'P',
    'V', 'P', '8', 'X',  10, 0, 0, 0,  0x12, 0, 0, 0,  0, 0, 0,  0, 0, 0,
    'A', 'N', 'I', 'M',  6, 0, 0, 0,  0, 0, 0, 0,  0, 0,
    'A', 'N', 'M', 'F',  16, 0, 0, 0,  0, 0, 0,  0, 0, 0,  0, 0, 0,  0, 0, 0,  100, 0, 0,  0,
};
// clang-format on

Bytes Cut(const Bytes &bytes, std::size_t dropped)
{
    return Bytes(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(dropped));
}

Bytes Changed(Bytes bytes, std::size_t at, std::uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

Bytes Appended(Bytes bytes, const Bytes &more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

struct StructureCase
{
    const char *name;
    PictureFormat format;
    Bytes bytes;
    std::string damage; // empty: the structure is whole
};

TEST(PictureStructure, FindsWhatStopsEachFormatFromDecodingWhole)
{
    const std::size_t idatData = 8 + 25 + 8; // the first byte of the IDAT chunk's data
    const std::size_t idatCrc = idatData + 12;
    // clang-format off
    const StructureCase cases[] = {
        {"whole BMP",                   PictureFormat::Bmp,  kBmp,                        ""},
        {"BMP cut in its last row",     PictureFormat::Bmp,  Cut(kBmp, 1),                "the file ends before its last row"},
        {"BMP cut to its header",       PictureFormat::Bmp,  Cut(kBmp, 16),               "the file ends before its last row"},
        {"BMP with bytes after it",     PictureFormat::Bmp,  Appended(kBmp, {0, 0}),      ""},
        {"whole GIF",                   PictureFormat::Gif,  kGif,                        ""},
        // Only the first image is converted: a file that ends after it is whole enough.
        {"GIF without its trailer",     PictureFormat::Gif,  Cut(kGif, 1),                ""},
        {"GIF cut in its first image",  PictureFormat::Gif,  Cut(kGif, 2),                "the file ends before its first image is complete"},
        {"GIF cut in an extension",     PictureFormat::Gif,  Cut(kGif, 18),               "the file ends before its first image is complete"},
        {"GIF cut in its screen",       PictureFormat::Gif,  Cut(kGif, kGif.size() - 10), "the file ends before its first image is complete"},
        {"whole JPEG",                  PictureFormat::Jpeg, kJpeg,                       ""},
        {"JPEG with bytes after it",    PictureFormat::Jpeg, Appended(kJpeg, {1, 2, 3}),  ""},
        {"JPEG without its end marker", PictureFormat::Jpeg, Cut(kJpeg, 2),               "the file ends before its end marker"},
        {"JPEG cut in a segment",       PictureFormat::Jpeg, Cut(kJpeg, 30),              "the file ends before its end marker"},
        {"whole PNG",                   PictureFormat::Png,  kPng,                        ""},
        {"PNG with a bad IDAT checksum",PictureFormat::Png,  Changed(kPng, idatCrc, 0),   "a chunk's checksum is wrong"},
        {"PNG with changed IDAT data",  PictureFormat::Png,  Changed(kPng, idatData, 0),  "a chunk's checksum is wrong"},
        {"PNG without its IEND chunk",  PictureFormat::Png,  Cut(kPng, 12),               "the file ends before its IEND chunk"},
        {"PNG cut in a chunk",          PictureFormat::Png,  Cut(kPng, 14),               "the file ends before its IEND chunk"},
        {"PNG with a digit in a type",  PictureFormat::Png,  Changed(kPng, idatData - 1, '1'), "a chunk has an impossible type"},
        {"whole WebP",                  PictureFormat::Webp, kWebp,                       ""},
        {"WebP with bytes after it",    PictureFormat::Webp, Appended(kWebp, {1, 2, 3}),  ""},
        {"whole animated WebP",         PictureFormat::Webp, kAnimatedWebp,               ""},
        {"WebP without its padding",    PictureFormat::Webp, Cut(kWebp, 1),               "the file ends before its last chunk"},
        {"WebP cut in its chunk",       PictureFormat::Webp, Cut(kWebp, 4),               "the file ends before its last chunk"},
        {"WebP cut in its header",      PictureFormat::Webp, Cut(kWebp, kWebp.size() - 10), "the file ends before its last chunk"},
        {"WebP with a RIFF size of 4",  PictureFormat::Webp, Changed(kWebp, 4, 4),        "its RIFF size is impossible"},
        {"WebP chunk past its RIFF",    PictureFormat::Webp, Changed(kWebp, 16, 11),      "a chunk runs past the end of its RIFF container"},
        {"WebP with a chunk header cut", PictureFormat::Webp, Changed(Appended(kWebp, {0, 0}), 4, 20), "a chunk runs past the end of its RIFF container"},
        {"WebP with a byte in a type",  PictureFormat::Webp, Changed(kWebp, 15, 0x01),    "a chunk has an impossible type"},
        {"WebP starting with ICCP",     PictureFormat::Webp, Changed(Changed(Changed(Changed(kWebp, 12, 'I'), 13, 'C'), 14, 'C'), 15, 'P'), "it does not start with a VP8, VP8L or VP8X chunk"},
        {"WebP of VP8X alone",          PictureFormat::Webp, Changed(kAnimatedWebp, 4, 22), "it holds no image data"},
    };
    // clang-format on
    for (const StructureCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StructureDamage(c.format, c.bytes), c.damage);
    }
}

// Run-length codes that set every pixel once pass; codes that end early, skip pixels (a delta, an
// end of line before the row is full) or run past a row are refused, in both RLE kinds. Codes:
// a count and an index (RLE4: two alternating), or 0 and an escape (0 end of line, 1 end of
// bitmap, 2 delta by two bytes, 3 and more that many indexes, padded to an even count of bytes).
TEST(PictureStructure, RefusesRunLengthCodesThatLeavePixelsUnset)
{
    const std::string early = "its run-length codes end before its last pixel";
    const std::string skipped = "its run-length codes skip pixels";
    const std::string past = "a run goes past the end of its row";
    struct RleCase
    {
        const char *name;
        int compression; // 1: RLE8, 2: RLE4
        int width;
        int height;
        Bytes codes;
        std::string damage;
    };
    // clang-format off
    const RleCase cases[] = {
        {"RLE8 runs",                       1, 4, 2,  {4, 1, 0, 0, 4, 0, 0, 1},                   ""},
        {"RLE8 indexes as they are",        1, 3, 2,  {0, 3, 1, 0, 1, 0, 0, 0, 3, 1, 0, 1},       ""},
        {"RLE8 without its end of bitmap",  1, 4, 2,  {4, 1, 0, 0, 4, 0},                         ""},
        {"RLE8 ending in a null delta",     1, 4, 1,  {4, 1, 0, 2, 0, 0, 0, 1},                   ""},
        {"RLE8 of one row, then the end",  1, 16, 16, {16, 1, 0, 0, 0, 1},                        early},
        {"RLE8 ending with the file",       1, 4, 2,  {4, 1, 0, 0},                               early},
        {"RLE8 cut in its indexes",         1, 4, 1,  {0, 4, 1, 0},                               early},
        {"RLE8 delta within the picture",   1, 4, 2,  {2, 1, 0, 2, 2, 0, 4, 1, 0, 1},             skipped},
        {"RLE8 delta past the end",         1, 4, 2,  {4, 1, 0, 2, 200, 200, 0, 1},               skipped},
        {"RLE8 early end of line",          1, 4, 2,  {2, 1, 0, 0, 4, 1, 0, 1},                   skipped},
        {"RLE8 run past its row",           1, 4, 2,  {5, 1, 0, 0, 3, 1, 0, 1},                   past},
        {"RLE8 indexes past its row",       1, 2, 1,  {0, 3, 1, 1, 1, 0, 0, 1},                   past},
        {"RLE8 run below the last row",     1, 4, 1,  {4, 1, 0, 0, 4, 1, 0, 1},                   past},
        {"RLE4 runs",                       2, 5, 2,  {5, 0x01, 0, 0, 5, 0x10, 0, 1},             ""},
        {"RLE4 indexes, padded",            2, 5, 2,  {0, 5, 0x01, 0x01, 0x00, 0, 0, 0, 5, 0x11, 0, 1}, ""},
        {"RLE4 of one row, then the end",   2, 16, 16, {16, 0x11, 0, 0, 0, 1},                    early},
        {"RLE4 cut in its indexes",         2, 5, 1,  {0, 5, 0x01, 0x01},                         early},
        {"RLE4 delta",                      2, 5, 2,  {5, 0x11, 0, 2, 1, 1, 4, 0x11, 0, 1},       skipped},
        {"RLE4 early end of line",          2, 5, 2,  {4, 0x11, 0, 0, 5, 0x11, 0, 1},             skipped},
        {"RLE4 run past its row",           2, 5, 2,  {6, 0x11, 0, 0, 4, 0x11, 0, 1},             past},
    };
    // clang-format on
    for (const RleCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StructureDamage(PictureFormat::Bmp,
                                  test::RunLengthBmp(c.width, c.height, c.compression, c.codes)),
                  c.damage);
    }
}

// The LZW codes of the first image must give all of its pixels: kGif's codes are a clear code,
// index 0 and the end code, one pixel. Stated 2 x 1 (screen and image), the same codes leave a
// pixel unset; a code past the table is impossible.
TEST(PictureStructure, RefusesGifCodesThatEndBeforeTheLastPixel)
{
    constexpr std::size_t kScreenWidth = 6, kImageWidth = 32, kFirstCodes = 39;
    const Bytes twoWide = Changed(Changed(kGif, kScreenWidth, 2), kImageWidth, 2);
    EXPECT_EQ(StructureDamage(PictureFormat::Gif, twoWide),
              "its image data ends before its last pixel");
    // Clear, index 0, then 7 where the table holds 6 codes.
    EXPECT_EQ(StructureDamage(PictureFormat::Gif, Changed(twoWide, kFirstCodes, 0xC4)),
              "its image data holds an impossible code");
    // Clear, 0, then 6: the code the decoder is about to add (index 0 twice), three pixels.
    const Bytes threeWide = Changed(Changed(twoWide, kScreenWidth, 3), kImageWidth, 3);
    EXPECT_EQ(StructureDamage(PictureFormat::Gif, Changed(threeWide, kFirstCodes, 0x84)), "");
}

// The first bytes name the format, whatever the rest: a name's extension plays no part.
TEST(PictureStructure, TellsTheFormatByTheFirstBytes)
{
    struct FormatCase
    {
        const char *name;
        Bytes bytes;
        std::optional<PictureFormat> format;
    };
    // clang-format off
    const FormatCase cases[] = {
        {"BMP",                kBmp,                                         PictureFormat::Bmp},
        {"GIF89a",             kGif,                                         PictureFormat::Gif},
        {"GIF87a",             Changed(kGif, 4, '7'),                        PictureFormat::Gif},
        {"JPEG",               kJpeg,                                        PictureFormat::Jpeg},
        {"PNG",                kPng,                                         PictureFormat::Png},
        {"WebP",               kWebp,                                        PictureFormat::Webp},
        {"animated WebP",      kAnimatedWebp,                                PictureFormat::Webp},
        {"RIFF of a WAVE",     Changed(Changed(kWebp, 8, 'W'), 9, 'A'),      std::nullopt},
        {"GIF90a",             Changed(kGif, 3, '9'),                        std::nullopt},
        {"PNG without its end", Cut(kPng, kPng.size() - 7),                  std::nullopt},
        {"RIFF cut short",     Cut(kWebp, kWebp.size() - 11),                std::nullopt},
        {"text",               {'h', 'e', 'l', 'l', 'o'},                   std::nullopt},
        {"nothing",            {},                                           std::nullopt},
    };
    // clang-format on
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PictureFormatOf(c.bytes), c.format);
    }
}

TEST(PictureStructure, ReadsTheChannelsOfSixteenBitBmps)
{
    Bytes bmp = Changed(kBmp, 28, 16); // 16 bits a pixel, uncompressed: 5-5-5
    const auto plain = SixteenBitChannels(bmp);
    ASSERT_TRUE(plain);
    EXPECT_EQ((std::vector<int>{plain->red, plain->green, plain->blue, plain->alpha}),
              (std::vector<int>{5, 5, 5, 0}));
    // BITFIELDS with the 5-6-5 masks after the header.
    bmp = Changed(bmp, 30, 3);
    const Bytes masks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0x00, 0, 0};
    std::copy(masks.begin(), masks.end(), bmp.begin() + 54);
    const auto fields = SixteenBitChannels(bmp);
    ASSERT_TRUE(fields);
    EXPECT_EQ((std::vector<int>{fields->red, fields->green, fields->blue, fields->alpha}),
              (std::vector<int>{5, 6, 5, 0}));
    EXPECT_FALSE(SixteenBitChannels(kBmp)); // 24 bits
}

TEST(PictureStructure, ReadsTheSizeThatBmpAndGifHeadersState)
{
    const auto bmp = StatedSize(PictureFormat::Bmp, kBmp);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width, 2);
    EXPECT_EQ(bmp->height, 2);
    // A negative height is a picture stored top row first, as tall as its absolute value.
    Bytes topRowFirst = kBmp;
    for (std::size_t at = 22; at < 26; ++at)
        topRowFirst[at] = at == 22 ? 0xFE : 0xFF; // -2
    const auto topFirst = StatedSize(PictureFormat::Bmp, topRowFirst);
    ASSERT_TRUE(topFirst);
    EXPECT_EQ(topFirst->height, 2);

    const auto gif = StatedSize(PictureFormat::Gif, Changed(kGif, 7, 1)); // 257 wide
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->width, 257);
    EXPECT_EQ(gif->height, 1);

    EXPECT_FALSE(StatedSize(PictureFormat::Bmp, Cut(kBmp, kBmp.size() - 20)));
    EXPECT_FALSE(StatedSize(PictureFormat::Png, kPng));
    EXPECT_FALSE(StatedSize(PictureFormat::Jpeg, kJpeg));
}

} // namespace
} // namespace tesselka
