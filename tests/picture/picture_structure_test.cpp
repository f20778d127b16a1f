// The structure checks on whole files of a few bytes each, and on the same files cut or damaged at
// the one place each check looks.

#include "picture/picture_structure.h"

#include "tests/picture/structure_samples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

// One row of the table below: a sample, whole or altered, and the exact answer expected for it.
// The bytes are a copy, so altering one row's sample leaves the others as they were.
struct StructureCase
{
    const char *name;
    PictureFormat format;
    Bytes bytes;
    std::string damage; // empty: the structure is whole
};

// Cut drops bytes from a sample's end, Appended adds some, and Changed overwrites the byte at an
// offset. Several cuts sit on both sides of a boundary. The BMP's last row ends in two bytes of
// padding: a file short of 2 bytes is whole, one short of 3 has lost part of a pixel. The GIF may
// lose its trailer, 1 byte, but not also the empty block before it, which ends the image data.
TEST(PictureStructure, FindsWhatStopsEachFormatFromDecodingWhole)
{
    // The signature takes 8 bytes, the IHDR chunk 25 (length 4, type 4, data 13, checksum 4) and
    // the IDAT chunk's length and type 8 more, which gives offset 41. The byte before, at 40, is
    // the last letter of the type; one row turns it into a digit.
    const std::size_t idatData = 8 + 25 + 8; // the first byte of the IDAT chunk's data
    // The sample's IDAT data is 12 bytes long, so its checksum starts at 53. Both offsets depend
    // on the sample's layout, and the value written there has to differ from the byte it replaces,
    // or the file stays whole.
    const std::size_t idatCrc = idatData + 12;
    // clang-format off
    const StructureCase cases[] = {
        {"whole BMP",                   PictureFormat::Bmp,  kBmp,                        ""},
        {"BMP cut in its last row",     PictureFormat::Bmp,  Cut(kBmp, 3),                "the file ends before its last row"},
        {"BMP without its last padding", PictureFormat::Bmp, Cut(kBmp, 2),                ""},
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
        // The rows share one assertion, so this trace is what tells which of them failed.
        SCOPED_TRACE(c.name);
        // The text is compared whole, so a row also fails when another check than its own answers
        // first. In the WebP rows, offset 4 is the low byte of the RIFF size, which counts from
        // byte 8. A size of 4 has room for the form type alone; 22 holds that, a chunk header of 8
        // and the 10 bytes of VP8X; 20 ends the container at byte 28, inside a second chunk's
        // header.
        EXPECT_EQ(StructureDamage(c.format, c.bytes), c.damage);
    }
}

// The first bytes name the format, whatever the rest: a name's extension plays no part.
TEST(PictureStructure, TellsTheFormatByTheFirstBytes)
{
    // Two rows stop one byte short of what identifies them: 7 of the 8 bytes of PNG's signature,
    // and 11 of the 12 that RIFF, its size and WEBP take. A partial match must not name a format.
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

TEST(PictureStructure, ReadsTheSizeThatBmpAndGifHeadersState)
{
    const auto bmp = StatedSize(PictureFormat::Bmp, kBmp);
    // Stops the test when no size came back, since reading through an empty optional is undefined.
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width, 2);
    EXPECT_EQ(bmp->height, 2);
    // A negative height is a picture stored top row first, as tall as its absolute value.
    Bytes topRowFirst = kBmp;
    // The height is a signed 32-bit number, low byte first, at offsets 22 to 25: 14 bytes of file
    // header and 8 of the info header come before it. FE FF FF FF is -2, for which a height of 2
    // is expected.
    for (std::size_t at = 22; at < 26; ++at)
        topRowFirst[at] = at == 22 ? 0xFE : 0xFF; // -2
    const auto topFirst = StatedSize(PictureFormat::Bmp, topRowFirst);
    ASSERT_TRUE(topFirst);
    EXPECT_EQ(topFirst->height, 2);

    // Offsets 6 and 7 hold the screen's width, low byte first. A high byte of 1 adds 256 to the
    // sample's width of 1, so a reader that took the low byte alone would answer 1.
    const auto gif = StatedSize(PictureFormat::Gif, Changed(kGif, 7, 1)); // 257 wide
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->width, 257);
    EXPECT_EQ(gif->height, 1);

    // Only 20 bytes are left, so the header breaks off before the height at offset 22.
    EXPECT_FALSE(StatedSize(PictureFormat::Bmp, Cut(kBmp, kBmp.size() - 20)));
    // For PNG and JPEG even a whole file gives no size here.
    EXPECT_FALSE(StatedSize(PictureFormat::Png, kPng));
    EXPECT_FALSE(StatedSize(PictureFormat::Jpeg, kJpeg));
}

} // namespace
} // namespace tesselka::test
