// The picture decoders against Qt's image readers, which the program used before it had its own:
// every BMP and JPEG variant decodes to the pixels Qt's reader gives, composed and widened as the
// program did with them. Built only with the window, where Qt is at hand, so that the oracle is
// code the decoders share nothing with.

#include "engine/conversion_error.h"

#include "picture/picture_decoder.h"
#include "picture/picture_loader.h"
#include "picture/sixteen_bit_colors.h"
#include "tests/support/bmp_bytes.h"
#include "tests/support/test_files.h"
#include "ui/qt_adapter.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

// clang-format off
#include <cstdio> // jpeglib.h uses FILE without declaring it
#include <jpeglib.h>
// clang-format on

namespace tesselka::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const std::filesystem::path &path)
{
    const std::string bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

void Append(Bytes &bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// --- The oracle: Qt's reader and what the program did with its image --------------------------

// The Color words of the picture Qt's reader gives for `bytes`, as the program made them from
// it: the EXIF orientation applied; the channels of a 16-bit BMP (`sixteenBits`: red, green, blue,
// alpha) widened from the top bits of Qt's 8-bit values; an image without alpha read in Qt's RGB32
// or converted to RGBX8888, one with alpha premultiplied and composed over white. None when Qt
// cannot read it.
std::optional<std::vector<std::uint32_t>> QtWords(const Bytes &bytes, int &width, int &height,
                                                  std::optional<std::array<int, 4>> sixteenBits)
{
    QByteArray data(reinterpret_cast<const char *>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    width = image.width();
    height = image.height();
    if (sixteenBits
        && (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)) {
        const bool alpha = image.format() == QImage::Format_ARGB32;
        const auto widen = [](int value, int bits) {
            return bits >= 1 && bits < 8
                ? WidenedChannel(static_cast<std::uint32_t>(value >> (8 - bits)), bits)
                : value;
        };
        const std::array<int, 4> &b = *sixteenBits;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb p = image.pixel(x, y);
                image.setPixel(x, y,
                               qRgba(widen(qRed(p), b[0]), widen(qGreen(p), b[1]),
                                     widen(qBlue(p), b[2]), alpha ? widen(qAlpha(p), b[3]) : 255));
            }
    }
    std::vector<std::uint32_t> words;
    if (!image.hasAlphaChannel()) {
        if (image.format() == QImage::Format_RGB32) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const QRgb p = reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
                    words.push_back(
                        static_cast<std::uint32_t>(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16));
                }
            return words;
        }
        image = image.convertToFormat(QImage::Format_RGBX8888);
        for (int y = 0; y < height; ++y) {
            const uchar *p = image.constScanLine(y);
            for (int x = 0; x < width; ++x, p += 4)
                words.push_back(p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16);
        }
        return words;
    }
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y) {
        const uchar *p = image.constScanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            const std::uint32_t white = 255u - p[3];
            words.push_back((p[0] + white) | (p[1] + white) << 8 | (p[2] + white) << 16);
        }
    }
    return words;
}

// --- The variants ---------------------------------------------------------------------------

constexpr int kWidth = 13;
constexpr int kHeight = 7;

// A pixel's pattern: changes along both axes, every byte value comes up.
std::uint32_t Pattern(int x, int y, int salt)
{
    return static_cast<std::uint32_t>(
        (x * 2654435761u + y * 40503u + static_cast<unsigned>(salt) * 97u) >> 3);
}

struct BmpLayout
{
    int infoSize = 40;
    int bits = 24;
    int compression = 0;
    bool topDown = false;
    std::vector<std::uint32_t> masks; // red, green, blue (and alpha)
    int colors = 0;                   // palette entries written (biClrUsed), 0: all
};

// A BMP of the layout with patterned pixels (indices for a palette, raw words otherwise).
Bytes MakeBmp(const BmpLayout &l)
{
    const bool os2 = l.infoSize == 12;
    const int paletteEntries = l.bits <= 8 ? (l.colors ? l.colors : 1 << l.bits) : 0;
    const int entrySize = os2 ? 3 : 4;
    const bool masksAfterHeader = l.infoSize == 40 && (l.compression == 3 || l.compression == 6);
    const int maskBytes = masksAfterHeader ? (l.compression == 6 ? 16 : 12) : 0;
    const int stride = (kWidth * l.bits + 31) / 32 * 4;
    const auto dataAt
        = static_cast<std::uint32_t>(14 + l.infoSize + maskBytes + paletteEntries * entrySize);
    Bytes b = {'B', 'M'};
    Append(b, dataAt + static_cast<std::uint32_t>(stride * kHeight), 4);
    Append(b, 0, 4);
    Append(b, dataAt, 4);
    Append(b, static_cast<std::uint32_t>(l.infoSize), 4);
    if (os2) {
        Append(b, kWidth, 2);
        Append(b, kHeight, 2);
        Append(b, 1, 2);
        Append(b, static_cast<std::uint32_t>(l.bits), 2);
    } else {
        Append(b, kWidth, 4);
        Append(b, static_cast<std::uint32_t>(l.topDown ? -kHeight : kHeight), 4);
        Append(b, 1, 2);
        Append(b, static_cast<std::uint32_t>(l.bits), 2);
        Append(b, static_cast<std::uint32_t>(l.compression), 4);
        Append(b, static_cast<std::uint32_t>(stride * kHeight), 4);
        Append(b, 2835, 4);
        Append(b, 2835, 4);
        Append(b, static_cast<std::uint32_t>(l.colors), 4);
        Append(b, 0, 4);
        // The larger headers: the masks, then zeros (colour space, endpoints, gamma, intent…).
        const std::size_t headerEnd = 14 + static_cast<std::size_t>(l.infoSize);
        for (std::size_t i = 0; i < 4 && b.size() < headerEnd; ++i)
            Append(b, i < l.masks.size() ? l.masks[i] : 0, 4);
        while (b.size() < headerEnd)
            b.push_back(0);
    }
    for (int i = 0; i < maskBytes / 4; ++i)
        Append(b,
               static_cast<std::size_t>(i) < l.masks.size() ? l.masks[static_cast<std::size_t>(i)]
                                                            : 0,
               4);
    for (int i = 0; i < paletteEntries; ++i) {
        const std::uint32_t c = Pattern(i, 3, 7);
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
        b.push_back(static_cast<std::uint8_t>(c >> 16));
        if (!os2)
            b.push_back(0x55); // the reserved byte, never alpha
    }
    for (int row = 0; row < kHeight; ++row) {
        Bytes line;
        std::uint32_t bitBuffer = 0;
        int bitCount = 0;
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t p = Pattern(x, row, l.bits);
            if (l.bits <= 8) {
                // Indices up to twice the palette, so that some lie past it.
                const std::uint32_t index
                    = p % static_cast<std::uint32_t>(std::min(1 << l.bits, paletteEntries * 2));
                bitBuffer = bitBuffer << l.bits | index;
                bitCount += l.bits;
                while (bitCount >= 8) {
                    line.push_back(static_cast<std::uint8_t>(bitBuffer >> (bitCount - 8)));
                    bitCount -= 8;
                }
            } else {
                Append(line, p, l.bits / 8);
            }
        }
        if (bitCount > 0)
            line.push_back(static_cast<std::uint8_t>(bitBuffer << (8 - bitCount)));
        line.resize(static_cast<std::size_t>(stride), 0);
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

struct BmpCase
{
    const char *name;
    BmpLayout layout;
};

// clang-format off
const BmpCase kBmpCases[] = {
    {"Palette1", {40, 1, 0, false, {}, 0}},
    {"Palette4", {40, 4, 0, false, {}, 0}},
    {"Palette8", {40, 8, 0, false, {}, 0}},
    {"Palette8Short", {40, 8, 0, false, {}, 100}},
    {"Palette4Short", {40, 4, 0, false, {}, 5}},
    {"Palette8TopDown", {40, 8, 0, true, {}, 0}},
    {"Rgb24", {40, 24, 0, false, {}, 0}},
    {"Rgb24TopDown", {40, 24, 0, true, {}, 0}},
    {"Rgb32", {40, 32, 0, false, {}, 0}},
    {"Rgb16", {40, 16, 0, false, {}, 0}},
    {"Rgb16TopDown", {40, 16, 0, true, {}, 0}},
    {"Bitfields565", {40, 16, 3, false, {0xF800, 0x07E0, 0x001F}, 0}},
    {"Bitfields444", {40, 16, 3, false, {0x0F00, 0x00F0, 0x000F}, 0}},
    {"Bitfields32", {40, 32, 3, false, {0x00FF0000, 0x0000FF00, 0x000000FF}, 0}},
    {"Bitfields32Swapped", {40, 32, 3, false, {0x000000FF, 0x0000FF00, 0x00FF0000}, 0}},
    {"V4Rgb32", {108, 32, 0, false, {}, 0}},
    {"V4Alpha32", {108, 32, 3, false, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 0}},
    {"V5Alpha32", {124, 32, 3, false, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 0}},
    {"V5Alpha32TopDown", {124, 32, 3, true, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 0}},
    {"V5Alpha16", {124, 16, 3, false, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0}},
    {"V5Palette8", {124, 8, 0, false, {}, 0}},
    {"V4Palette4", {108, 4, 0, false, {}, 0}},
    {"Os2Palette8", {12, 8, 0, false, {}, 0}},
    {"Os2Palette1", {12, 1, 0, false, {}, 0}},
    {"Os2Rgb24", {12, 24, 0, false, {}, 0}},
};
// clang-format on

class BmpOracle : public testing::TestWithParam<BmpCase>
{ };

void ExpectSamePixels(const Bytes &file, std::optional<std::array<int, 4>> sixteenBits)
{
    int width = 0, height = 0;
    const auto qt = QtWords(file, width, height, sixteenBits);
    ASSERT_TRUE(qt) << "Qt cannot read the file";
    const DecodedPicture ours = DecodedPictureOf(file);
    ASSERT_EQ(ours.width, width);
    ASSERT_EQ(ours.height, height);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t expected = (*qt)[static_cast<std::size_t>(y * width + x)];
            if (ours.At(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << std::hex << "(" << std::dec << x << ", " << y << "): " << std::hex
                              << ours.At(x, y) << ", Qt " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_P(BmpOracle, DecodesAsQtsReaderDid)
{
    const BmpLayout &l = GetParam().layout;
    std::optional<std::array<int, 4>> sixteen;
    if (l.bits == 16) {
        if (l.masks.empty()) {
            sixteen = std::array<int, 4>{5, 5, 5, 0};
        } else {
            sixteen = std::array<int, 4>{std::popcount(l.masks[0]), std::popcount(l.masks[1]),
                                         std::popcount(l.masks[2]),
                                         l.masks.size() > 3 ? std::popcount(l.masks[3]) : 0};
        }
    }
    ExpectSamePixels(MakeBmp(l), sixteen);
}

INSTANTIATE_TEST_SUITE_P(Variants, BmpOracle, testing::ValuesIn(kBmpCases),
                         [](const auto &row) { return std::string(row.param.name); });

// Layouts that Qt's reader refused ("Unable to read image data") and ours reads: ALPHABITFIELDS
// and the 56-byte header with its alpha mask. They decode as the same pixels in a V5 header do.
TEST(BmpOracle, DecodesLayoutsQtsReaderRefusedAsTheirV5Twins)
{
    const std::vector<std::uint32_t> masks32 = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    const std::vector<std::uint32_t> masks16 = {0x0F00, 0x00F0, 0x000F, 0xF000};
    struct Twin
    {
        const char *name;
        BmpLayout layout, v5;
    };
    const Twin twins[] = {
        {"AlphaBitfields32", {40, 32, 6, false, masks32, 0}, {124, 32, 3, false, masks32, 0}},
        {"AlphaBitfields16", {40, 16, 6, false, masks16, 0}, {124, 16, 3, false, masks16, 0}},
        {"V3Alpha32", {56, 32, 3, false, masks32, 0}, {124, 32, 3, false, masks32, 0}},
    };
    for (const Twin &t : twins) {
        SCOPED_TRACE(t.name);
        int width = 0, height = 0;
        EXPECT_FALSE(QtWords(MakeBmp(t.layout), width, height, std::nullopt));
        EXPECT_EQ(DecodedPictureOf(MakeBmp(t.layout)).words, DecodedPictureOf(MakeBmp(t.v5)).words);
    }
}

TEST(BmpOracle, RunLengthCodesDecodeAsQtsReaderDid)
{
    // Runs, absolute runs (odd and even, padded) and ends of line that fill every pixel.
    const Bytes rle8
        = {3, 1, 0, 3, 0, 1, 1, 0, 0, 0, 5, 0, 1, 1, 0, 0, 2, 1, 0, 4, 1, 0, 1, 0, 0, 1};
    const Bytes rle4 = {3, 0x01, 0, 3,    0x10, 0x10, 0,    0,    5, 0x11, 1, 0x00,
                        0, 0,    2, 0x10, 0,    3,    0x11, 0x00, 1, 0x01, 0, 1};
    ExpectSamePixels(RunLengthBmp(6, 3, 1, rle8), std::nullopt);
    ExpectSamePixels(RunLengthBmp(6, 3, 2, rle4), std::nullopt);
}

// --- JPEG -----------------------------------------------------------------------------------

QImage PatternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = Pattern(x / 3, y / 2, 1);
            image.setPixel(x, y,
                           qRgb(static_cast<int>(p & 255), static_cast<int>(x * 9 & 255),
                                static_cast<int>(p >> 8 & 255)));
        }
    return image;
}

Bytes Saved(const QImage &image, bool progressive)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(image));
    return {data.begin(), data.end()};
}

// The JPEG with an APP1 EXIF segment stating `orientation` after its start marker.
Bytes WithOrientation(Bytes jpeg, int orientation, bool bigEndian)
{
    Bytes exif = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0};
    const auto u16 = [&](std::uint32_t v) {
        if (bigEndian) {
            exif.push_back(static_cast<std::uint8_t>(v >> 8));
            exif.push_back(static_cast<std::uint8_t>(v));
        } else {
            exif.push_back(static_cast<std::uint8_t>(v));
            exif.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    };
    const auto u32 = [&](std::uint32_t v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    exif.push_back(bigEndian ? 'M' : 'I');
    exif.push_back(bigEndian ? 'M' : 'I');
    u16(0x2A);
    u32(8);
    u16(1);
    u16(0x0112);
    u16(3);
    u32(1);
    u16(static_cast<std::uint32_t>(orientation));
    u16(0);
    u32(0);
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

// A CMYK JPEG written by libjpeg, with the Adobe marker that says its channels are inverted.
Bytes CmykJpeg(int width, int height)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = Pattern(x, static_cast<int>(info.next_scanline), 3);
            for (int k = 0; k < 4; ++k)
                row[static_cast<std::size_t>(x * 4 + k)] = static_cast<std::uint8_t>(p >> (k * 6));
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

TEST(JpegOracle, EveryKindDecodesAsQtsReaderDid)
{
    const QImage colour = PatternImage(37, 21);
    struct Case
    {
        std::string name;
        Bytes file;
    };
    std::vector<Case> cases = {
        {"baseline", Saved(colour, false)},
        {"progressive", Saved(colour, true)},
        {"greyscale", Saved(colour.convertToFormat(QImage::Format_Grayscale8), false)},
        {"greyscale progressive", Saved(colour.convertToFormat(QImage::Format_Grayscale8), true)},
        {"odd size", Saved(PatternImage(1, 17), false)},
        {"CMYK, Adobe's inverted", CmykJpeg(19, 11)},
        {"fixture grey-blocks", ReadBytes(FixturePath("grey-blocks.jpg"))},
        {"fixture exif-rotated", ReadBytes(FixturePath("exif-rotated.jpg"))},
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (bool big : {false, true}) {
            cases.push_back({"orientation " + std::to_string(orientation) + (big ? " MM" : " II"),
                             WithOrientation(Saved(colour, false), orientation, big)});
        }
        cases.push_back({"progressive orientation " + std::to_string(orientation),
                         WithOrientation(Saved(colour, true), orientation, false)});
    }
    cases.push_back({"orientation 9 (none)", WithOrientation(Saved(colour, false), 9, false)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSamePixels(c.file, std::nullopt);
    }
}

// --- The loader on pictures Qt writes -------------------------------------------------------

// 6000 x 6000 in 32 bits is 144 MB, above the 128 MB Qt's readers take by default: the loader's
// own limit is 2 GB.
TEST(PictureLoader, LoadsAPictureAboveQtsDefaultLimit)
{
    TempFolder folder;
    const QString path = QString::fromStdString((folder.Path() / "big.png").string());
    {
        QImage big(6000, 6000, QImage::Format_RGB32);
        big.fill(QColor(0x12, 0x34, 0x56));
        ASSERT_TRUE(big.save(path));
    }
    const DecodedPicture loaded = LoadDecodedPicture(folder.Path() / "big.png");
    ASSERT_EQ(loaded.width, 6000);
    ASSERT_EQ(loaded.height, 6000);
    EXPECT_EQ(loaded.At(5999, 5999), 0x563412u); // red in the low byte
}

// The width limit counts the width after the EXIF rotation: a JPEG stored 40000 wide and 8 high
// whose orientation turns it upright is 8 wide, and loads; the same file without its orientation
// is refused as too wide.
TEST(PictureLoader, ChecksTheWidthAfterTheExifRotation)
{
    QImage image(40000, 8, QImage::Format_RGB32);
    image.fill(QColor(0x80, 0x40, 0x20));
    const Bytes stored = Saved(image, false);
    const Bytes turned = WithOrientation(stored, 6, false);

    const DecodedPicture upright = DecodedPictureOf(turned);
    EXPECT_EQ(upright.width, 8);
    EXPECT_EQ(upright.height, 40000);
    try {
        DecodedPictureOf(stored);
        ADD_FAILURE() << "decoded";
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.Kind(), ErrorKind::PictureTooWide) << error.what();
    }
}

// A smaller limit refuses by name what the default one lets through, and says what the limit is:
// it is the loader's, not the memory left.
TEST(PictureLoader, AllocationLimitRefusesLargerPictures)
{
    QImage picture(1500, 1000, QImage::Format_RGB32); // 6 MB decoded
    picture.fill(QColor(1, 2, 3));
    QByteArray data;
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    const Bytes png(data.begin(), data.end());

    try {
        DecodedPictureOf(png, 4);
        ADD_FAILURE() << "decoded";
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.Kind(), ErrorKind::PictureTooLarge);
        EXPECT_STREQ(error.what(),
                     "picture is 1500 x 1000 pixels, 6 MB decoded; at most 4 MB are supported");
    }
    EXPECT_EQ(DecodedPictureOf(png, 8).width, 1500);
    EXPECT_EQ(DecodedPictureOf(png).height, 1000);
}

// --- The window's adapter -------------------------------------------------------------------

// The preview shows exactly the words the table is made from.
TEST(QtAdapter, PreviewImageHoldsTheColorWords)
{
    const std::uint32_t words[]
        = {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x123456u, 0xFFFFFFu, 0x000000u};
    const QImage image = ImageFromColorWords(words, 3, 2);
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_FALSE(image.hasAlphaChannel());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const QColor c = image.pixelColor(x, y);
            EXPECT_EQ(static_cast<std::uint32_t>(c.red() | c.green() << 8 | c.blue() << 16),
                      words[y * 3 + x]);
            EXPECT_EQ(c.alpha(), 255);
        }
}

TEST(QtAdapter, PathsRoundTrip)
{
    for (const char *text : {"/tmp/plain.bmp", "写真/ĉielo.bmp", "a b/c.d.gif", "relative"}) {
        SCOPED_TRACE(text);
        const QString name = QString::fromUtf8(text);
        const std::filesystem::path path = PathFromQString(name);
        EXPECT_EQ(path, Utf8Path(text)); // the bytes a POSIX system opens
        EXPECT_EQ(QStringFromPath(path), name);
        EXPECT_EQ(QStringFromUtf8(Utf8FromQString(name)), name);
        EXPECT_EQ(Utf8FromQString(name), text);
    }
}

} // namespace
} // namespace tesselka::test
