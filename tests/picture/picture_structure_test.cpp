// The structure checks on whole files of a few bytes each, and on the same files cut or damaged at
// the one place each check looks.

#include "picture/picture_structure.h"

#include <gtest/gtest.h>

#include <cstdint>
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
    };
    // clang-format on
    for (const StructureCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StructureDamage(c.format, c.bytes), c.damage);
    }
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
