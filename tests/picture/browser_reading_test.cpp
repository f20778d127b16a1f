// Pictures that the format leaves room for, read as the browsers read them (Chromium and Firefox
// in the browser tests' set-up; where they differ, the decoder's header says which it follows),
// and valid pictures of kinds the decoders do not read, refused in so many words. Each file is
// made by a few lines of code here.

#include "engine/conversion_error.h"
#include "engine/transparent_color.h"

#include "picture/picture_decoder.h"
#include "picture/rgba_composition.h"
#include "tests/support/decoded_picture.h"
#include "tests/support/gif_bytes.h"
#include "tests/support/png_bytes.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

void Put(Bytes &bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A BMP: the file header, an info header of `infoSize` bytes whose first fields are `fields`
// (width, height, planes, bits, compression, …, as the 40-byte header orders them, each of its
// size) padded with zeros, then `rest` (palette, masks, pixels).
Bytes Bmp(int infoSize, const std::vector<std::pair<std::uint32_t, int>> &fields, const Bytes &rest,
          std::uint32_t pixelOffset = 0)
{
    Bytes b = {'B', 'M'};
    Put(b, static_cast<std::uint32_t>(14 + infoSize + rest.size()), 4);
    Put(b, 0, 4);
    Put(b, pixelOffset, 4);
    Put(b, static_cast<std::uint32_t>(infoSize), 4);
    for (const auto &[value, size] : fields)
        Put(b, value, size);
    b.resize(static_cast<std::size_t>(14 + infoSize), 0);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// A 40-byte header's fields: width, height, 1 plane, `bits`, `compression`, image size 0,
// resolutions 0, `colors` used.
std::vector<std::pair<std::uint32_t, int>> Info(std::int32_t width, std::int32_t height, int bits,
                                                std::uint32_t compression = 0,
                                                std::uint32_t colors = 0, int planes = 1)
{
    return {{static_cast<std::uint32_t>(width), 4},
            {static_cast<std::uint32_t>(height), 4},
            {static_cast<std::uint32_t>(planes), 2},
            {static_cast<std::uint32_t>(bits), 2},
            {compression, 4},
            {0, 4},
            {0, 4},
            {0, 4},
            {colors, 4}};
}

// The palette of the run-length files: index 0 blue, index 1 red.
const Bytes kTwoColors = {255, 0, 0, 0, 0, 0, 255, 0};

Bytes Cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Fixture(const char *name)
{
    const std::string bytes = ReadFileBytes(FixturePath(name));
    return {bytes.begin(), bytes.end()};
}

// An APP1 segment holding `data`.
Bytes App1(const Bytes &data)
{
    Bytes segment = {0xFF, 0xE1, static_cast<std::uint8_t>((data.size() + 2) >> 8),
                     static_cast<std::uint8_t>(data.size() + 2)};
    return Cat(segment, data);
}

// Exif data in either byte order: IFD0 with the entries `ifd0` (tag, value: short values), and,
// when `ifd1` is not empty, IFD1 after it.
Bytes Exif(bool bigEndian, const std::vector<std::pair<int, int>> &ifd0,
           const std::vector<std::pair<int, int>> &ifd1)
{
    Bytes e = {'E', 'x', 'i', 'f', 0, 0};
    const auto put = [&](std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i)
            e.push_back(static_cast<std::uint8_t>(v >> (8 * (bigEndian ? size - 1 - i : i))));
    };
    put(bigEndian ? 0x4D4D : 0x4949, 2);
    put(0x2A, 2);
    put(8, 4);
    const auto directory
        = [&](const std::vector<std::pair<int, int>> &entries, std::uint32_t next) {
              put(static_cast<std::uint32_t>(entries.size()), 2);
              for (const auto &[tag, value] : entries) {
                  put(static_cast<std::uint32_t>(tag), 2);
                  put(3, 2);
                  put(1, 4);
                  put(static_cast<std::uint32_t>(value), 2);
                  put(0, 2);
              }
              put(next, 4);
          };
    const auto ifd0End = static_cast<std::uint32_t>(8 + 2 + 12 * ifd0.size() + 4);
    directory(ifd0, ifd1.empty() ? 0 : ifd0End);
    if (!ifd1.empty())
        directory(ifd1, 0);
    return e;
}

// A GIF of a 2 x 1 screen (red, blue; the background blue) whose one image is `width` x `height`
// with no pixels: its codes are a clear code and the end code.
Bytes EmptyImageGif(int width, int height)
{
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 1, 0, 255, 0, 0, 0, 0, 255, 0x2C};
    Put(gif, 0, 4);
    Put(gif, static_cast<std::uint32_t>(width), 2);
    Put(gif, static_cast<std::uint32_t>(height), 2);
    return Cat(gif, {0, 2, 1, 0x2C, 0, 0x3B});
}

// The JPEG fixture that is stored 16 x 8, without its own Exif segment.
Bytes WideJpeg()
{
    Bytes jpeg = Fixture("exif-rotated.jpg");
    const std::size_t length = std::size_t{jpeg[4]} << 8 | jpeg[5]; // its APP1 comes first
    jpeg.erase(jpeg.begin() + 2, jpeg.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    return jpeg;
}

// The JPEG fixture with `segments` after its start marker.
Bytes JpegWith(const Bytes &segments)
{
    Bytes jpeg = WideJpeg();
    jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
    return jpeg;
}

// The JPEG fixture with the byte `offset` after its first SOF0 marker set to `value`.
Bytes JpegFrameChanged(std::size_t offset, std::uint8_t value)
{
    Bytes jpeg = Fixture("grey-blocks.jpg");
    for (std::size_t at = 2; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
            jpeg[at + offset] = value;
            break;
        }
    }
    return jpeg;
}

Bytes Zlib(const Bytes &data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

std::uint32_t Over(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a,
                   bool keepTransparent)
{
    return ComposedWord(r, g, b, a, PixelComposition{0xFFFFFFu, keepTransparent});
}

struct ReadingCase
{
    const char *name;
    std::function<Bytes()> file;
    bool keepTransparent;
    int width;
    int height;
    // The expected words, or for a large picture the pixels to check: (x, y, word).
    std::function<Words(bool keepTransparent)> words;
    std::vector<std::array<std::uint32_t, 3>> pixels = {};
};

std::uint32_t Seen(bool keepTransparent)
{
    return keepTransparent ? kTransparent : kWhite;
}

// clang-format off
const ReadingCase kReadings[] = {
    // 40000 rows, above a signed 16-bit side: the bottom row red, the others blue.
    {"OS/2 BMP of 40000 rows", [] {
         Bytes rows(4 * 40000, 0);
         rows[0] = 0x80;
         return Bmp(12, {{1, 2}, {40000, 2}, {1, 2}, {1, 2}}, Cat({255, 0, 0, 0, 0, 255}, rows));
     }, false, 1, 40000, nullptr, {{0, 39999, kRed}, {0, 0, kBlue}, {0, 20000, kBlue}}},
    // 12-bit red and 4-bit blue masks: red's top 8 bits, blue widened.
    {"16-bit BMP with a 12-bit mask", [] {
         return Bmp(40, Info(2, 1, 16, 3), {0xF0, 0xFF, 0, 0,  0, 0, 0, 0,  0x0F, 0, 0, 0,
                                            0xF0, 0xFF, 0x0F, 0x80});
     }, false, 2, 1, [](bool) { return Words{0x0000FF, 0xFF0080}; }},
    // A red mask with a gap (bits 15 and 0): no browser's answer to copy, only no read past the
    // widening table; its two bits read as 0b10000000_00000001's low byte, 1 of 3.
    {"16-bit BMP with a mask with a gap", [] {
         return Bmp(40, Info(1, 1, 16, 3), {0x01, 0x80, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0x01, 0x80, 0, 0});
     }, false, 1, 1, [](bool) { return Words{0x000055}; }},
    // Red, red, a delta of one right and one up, red: the pixels it passes over are transparent.
    {"RLE8 delta", [] {
         return Bmp(40, Info(4, 2, 8, 1, 2), Cat(kTwoColors, {2, 1, 0, 2, 1, 1, 1, 1, 0, 1}), 62);
     }, true, 4, 2, [](bool keep) {
         return Words{Seen(keep), Seen(keep), Seen(keep), kRed, kRed, kRed, Seen(keep), Seen(keep)};
     }},
    {"RLE8 delta without --transparent", [] {
         return Bmp(40, Info(4, 2, 8, 1, 2), Cat(kTwoColors, {2, 1, 0, 2, 1, 1, 1, 1, 0, 1}), 62);
     }, false, 4, 2, [](bool keep) {
         return Words{Seen(keep), Seen(keep), Seen(keep), kRed, kRed, kRed, Seen(keep), Seen(keep)};
     }},
    {"RLE4 early end of line", [] {
         return Bmp(40, Info(4, 2, 4, 2, 2), Cat(kTwoColors, {2, 0x11, 0, 0, 4, 0x10, 0, 1}), 62);
     }, true, 4, 2, [](bool keep) { return Words{kRed, kBlue, kRed, kBlue, kRed, kRed, Seen(keep), Seen(keep)}; }},
    {"BMP without its last padding byte", [] {
         return Bmp(40, Info(1, 2, 24), {255, 0, 0, 0,  0, 0, 255}, 54);
     }, false, 1, 2, [](bool) { return Words{kRed, kBlue}; }},
    {"BMP of the 16-byte OS/2 2.x header", [] {
         return Bmp(16, Info(1, 1, 24), {0, 0, 255, 0}, 30);
     }, false, 1, 1, [](bool) { return Words{kRed}; }},
    {"BMP of 0 planes", [] {
         return Bmp(40, Info(1, 1, 24, 0, 0, 0), {0, 0, 255, 0}, 54);
     }, false, 1, 1, [](bool) { return Words{kRed}; }},
    // 300 colours for an 8-bit picture: the first 256 count, and the pixels start past all 300.
    {"BMP of 300 palette colours", [] {
         Bytes palette(4 * 300, 0);
         palette[4 * 1 + 2] = 255; // index 1 red
         return Bmp(40, Info(1, 1, 8, 0, 300), Cat(palette, {1, 0, 0, 0}), 54 + 4 * 300);
     }, false, 1, 1, [](bool) { return Words{kRed}; }},
    // tRNS with four entries for a palette of two: the two that have a colour apply.
    {"PNG tRNS longer than its palette", [] {
         return PngBytes({2, 1, 8, 3, false, {{"PLTE", {255, 0, 0, 0, 0, 255}}, {"tRNS", {0, 128, 7, 7}}}},
                         {0, 1});
     }, true, 2, 1, [](bool keep) { return Words{Over(255, 0, 0, 0, keep), Over(0, 0, 255, 128, keep)}; }},
    // 100 MB of text in 100 kB: libspng's cache stops at 64 MB.
    {"PNG with a huge zTXt", [] {
         const Bytes text = Cat({'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0}, Zlib(Bytes(100u << 20, 'a')));
         return PngBytes({1, 1, 8, 2, false, {{"zTXt", text}}}, {255, 0, 0});
     }, false, 1, 1, [](bool) { return Words{kRed}; }},
    {"PNG with a huge iCCP", [] {
         const Bytes profile = Cat({'p', 0, 0}, Zlib(Bytes(100u << 20, 0)));
         return PngBytes({1, 1, 8, 2, false, {{"iCCP", profile}}}, {255, 0, 0});
     }, false, 1, 1, [](bool) { return Words{kRed}; }},
    // A screen of 2 x 1 and an image of 2 x 2 at (1, 0): the picture grows to hold it, at its
    // place; the screen it leaves uncovered is the background colour.
    {"GIF image past its screen", [] {
         return GifBytes({2, 1, {255, 0, 0, 0, 0, 255}, 1, {{1, 0, 2, 2, false, {}, -1, {0, 0, 0, 1}}}});
     }, false, 3, 2, [](bool) { return Words{kBlue, kRed, kRed, kBlue, kRed, kBlue}; }},
    {"GIF uncovered screen under --transparent", [] {
         return GifBytes({2, 1, {255, 0, 0, 0, 0, 255}, 1, {{0, 0, 1, 1, false, {}, -1, {0}}}});
     }, true, 2, 1, [](bool) { return Words{kRed, kTransparent}; }},
    {"GIF image of no height", [] { return EmptyImageGif(2, 0); },
     false, 2, 1, [](bool) { return Words{kBlue, kBlue}; }},
    {"GIF image of no width", [] { return EmptyImageGif(0, 1); },
     true, 2, 1, [](bool) { return Words{kTransparent, kTransparent}; }},
};
// clang-format on

class BrowserReading : public testing::TestWithParam<ReadingCase>
{ };

TEST_P(BrowserReading, GivesThePictureTheBrowsersShow)
{
    const ReadingCase &c = GetParam();
    const DecodedPicture picture = DecodedPictureOf(c.file(), kPictureAllocationLimitMegabytes,
                                                    PixelComposition{0xFFFFFFu, c.keepTransparent});
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    if (c.words) {
        EXPECT_EQ(picture.words, c.words(c.keepTransparent));
    }
    for (const auto &[x, y, word] : c.pixels)
        EXPECT_EQ(picture.At(static_cast<int>(x), static_cast<int>(y)), word) << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowserReading, testing::ValuesIn(kReadings), [](const auto &row) {
    std::string name = row.param.name;
    std::replace_if(
        name.begin(), name.end(),
        [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

// The Exif segment wherever it stands among the APP1 segments, and the orientation of IFD0 only,
// in both byte orders: the fixture is stored wider than high, orientation 6 turns it upright.
TEST(BrowserReading, TakesTheOrientationFromTheExifSegmentsFirstDirectory)
{
    const DecodedPicture stored = DecodedPictureOf(WideJpeg());
    ASSERT_NE(stored.width, stored.height);
    const Bytes xmp
        = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', 0};
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const DecodedPicture afterXmp
            = DecodedPictureOf(JpegWith(Cat(App1(xmp), App1(Exif(big, {{0x0112, 6}}, {})))));
        EXPECT_EQ(afterXmp.width, stored.height);
        EXPECT_EQ(afterXmp.height, stored.width);
        const DecodedPicture thumbnailOnly
            = DecodedPictureOf(JpegWith(App1(Exif(big, {{0x0100, 16}}, {{0x0112, 6}}))));
        EXPECT_EQ(thumbnailOnly.width, stored.width);
        EXPECT_EQ(thumbnailOnly.height, stored.height);
    }
}

// Valid pictures of kinds the decoders do not read say so, in the project's words.
TEST(BrowserReading, RefusesKindsItDoesNotReadInSoManyWords)
{
    struct Case
    {
        const char *name;
        Bytes file;
        std::string message;
    };
    const Case cases[] = {
        {"2-bit BMP",
         Bmp(40, Info(4, 1, 2), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 70),
         "cannot read picture: a 2-bit BMP is not supported"},
        {"64-bit BMP", Bmp(40, Info(1, 1, 64), Bytes(8, 0), 54),
         "cannot read picture: a 64-bit BMP is not supported"},
        {"BMP holding a JPEG", Bmp(40, Info(1, 1, 24, 4), Bytes(8, 0), 54),
         "cannot read picture: a BMP that holds a JPEG is not supported"},
        {"BMP holding a PNG", Bmp(40, Info(1, 1, 24, 5), Bytes(8, 0), 54),
         "cannot read picture: a BMP that holds a PNG is not supported"},
        {"CMYK BMP", Bmp(40, Info(1, 1, 32, 11), Bytes(8, 0), 54),
         "cannot read picture: a CMYK BMP is not supported"},
        {"12-bit JPEG", JpegFrameChanged(4, 12),
         "cannot read picture: 12-bit JPEG is not supported"},
        {"hierarchical JPEG", JpegFrameChanged(1, 0xC5),
         "cannot read picture: hierarchical JPEG is not supported"},
        {"lossless JPEG", JpegFrameChanged(1, 0xC3),
         "cannot read picture: lossless JPEG is not supported"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            DecodedPictureOf(c.file);
            ADD_FAILURE() << "decoded";
        } catch (const ConversionError &error) {
            EXPECT_EQ(error.Kind(), ErrorKind::PictureUndecodable);
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

} // namespace
} // namespace tesselka::test
