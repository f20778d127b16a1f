// The Qt picture loader and adapter in-process, for what the fixtures cannot show cheaply: large
// pictures, and how the pixels are handed to the engine.

#include "picture/picture_loader.h"

#include "engine/conversion_error.h"

#include "picture/qt_adapter.h"
#include "tests/support/bmp_bytes.h"
#include "tests/support/test_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace tesselka::test {
namespace {

// Qt's readers refuse to allocate more than 128 MB unless told otherwise: 6000 x 6000 in 32 bits
// is 144 MB, so this picture loads only because the loader raises the limit.
TEST(PictureLoader, LoadsAPictureAboveQtsDefaultLimit)
{
    TempFolder folder;
    const QString path = QString::fromStdString((folder.Path() / "big.png").string());
    {
        QImage big(6000, 6000, QImage::Format_RGB32);
        big.fill(QColor(0x12, 0x34, 0x56));
        ASSERT_TRUE(big.save(path));
    }
    const QImage loaded = LoadPictureImage(folder.Path() / "big.png");
    ASSERT_EQ(loaded.size(), QSize(6000, 6000));
    EXPECT_EQ(loaded.format(), QImage::Format_RGB32); // Qt's own decoded words, not a copy
    const Picture picture = PictureFromImage(loaded);
    EXPECT_EQ(static_cast<const void *>(picture.pixels),
              static_cast<const void *>(loaded.constBits()));
    EXPECT_EQ(picture.ColorAt(5999, 5999), 0x563412u); // red in the low byte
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
            LoadPictureImage(folder.Path() / c.file);
            ADD_FAILURE() << "loaded";
        } catch (const ConversionError &error) {
            EXPECT_EQ(error.Kind(), c.kind);
        }
    }
    for (const char *fixture : {"too-wide.png", "too-large.png"}) {
        SCOPED_TRACE(fixture);
        try {
            LoadPictureImage(FixturePath(fixture));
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
        const QImage fromFile = LoadPictureImage(path);
        const QImage fromMemory
            = DecodePictureImage(QByteArray::fromStdString(ReadFileBytes(path)));
        EXPECT_FALSE(fromFile.isNull());
        EXPECT_EQ(fromMemory, fromFile);
        // The two layouts the engine reads without a copy.
        EXPECT_TRUE(fromMemory.format() == QImage::Format_RGB32
                    || fromMemory.format() == QImage::Format_RGBX8888)
            << fromMemory.format();
    }
}

// The width limit counts the width after the EXIF rotation: a JPEG stored 40000 wide and 8 high
// whose orientation turns it upright is 8 wide, and loads; the same file without its orientation
// is refused as too wide.
TEST(PictureLoader, ChecksTheWidthAfterTheExifRotation)
{
    QByteArray stored;
    {
        QImage image(40000, 8, QImage::Format_RGB32);
        image.fill(QColor(0x80, 0x40, 0x20));
        QBuffer buffer(&stored);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "JPEG"));
    }
    // An APP1 segment after the start marker: "Exif", a little-endian TIFF header, one IFD
    // holding the orientation 6 (turned a quarter clockwise).
    const unsigned char exif[] = {
        0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0,    0, // APP1, 34 bytes
        'I',  'I',  0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,          // TIFF header, IFD at 8
        0x01, 0x00,                                              // one entry
        0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, // orientation 6
        0x00, 0x00, 0x00, 0x00,                                                 // no next IFD
    };
    QByteArray turned = stored;
    turned.insert(2, reinterpret_cast<const char *>(exif), sizeof exif);

    const QImage upright = DecodePictureImage(turned);
    EXPECT_EQ(upright.size(), QSize(8, 40000));
    try {
        DecodePictureImage(stored);
        ADD_FAILURE() << "decoded";
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.Kind(), ErrorKind::PictureTooWide) << error.what();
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
        DecodePictureImage(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes));
        ADD_FAILURE() << "decoded";
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.Kind(), ErrorKind::PictureUndecodable) << error.what();
    }
}

std::vector<QString> g_messages; // what reached the test's own message handler

// A flipped bit in a JPEG's coded data: libjpeg decodes past it and only warns through Qt's
// message handler. The loader takes the warning as the reason, and the handler that was there
// before still gets the message and is still in place after.
TEST(PictureLoader, RefusesAJpegWhoseCodedDataLibjpegWarnsAbout)
{
    std::string bytes = ReadFileBytes(FixturePath("grey-blocks.jpg"));
    bytes[150] = static_cast<char>(~bytes[150]);
    g_messages.clear();
    const QtMessageHandler before
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
              g_messages.push_back(message);
          });
    try {
        DecodePictureImage(QByteArray::fromStdString(bytes));
        ADD_FAILURE() << "decoded";
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.Kind(), ErrorKind::PictureUndecodable);
        EXPECT_STREQ(error.what(),
                     "cannot read picture: the JPEG data is damaged or incomplete "
                     "(Corrupt JPEG data: bad Huffman code)");
    }
    EXPECT_FALSE(
        DecodePictureImage(QByteArray::fromStdString(ReadFileBytes(FixturePath("grey-blocks.jpg"))))
            .isNull());
    qWarning("after the loads");
    qInstallMessageHandler(before);
    EXPECT_EQ(
        g_messages,
        (std::vector<QString>{u"Corrupt JPEG data: bad Huffman code"_s, u"after the loads"_s}));
}

// A smaller limit refuses by name what the default one lets through, and says what the limit is:
// it is the loader's, not the memory left.
TEST(PictureLoader, AllocationLimitRefusesLargerPictures)
{
    QImage picture(1500, 1000, QImage::Format_RGB32); // 6 MB decoded
    picture.fill(QColor(1, 2, 3));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));

    try {
        DecodePictureImage(png, 4);
        ADD_FAILURE() << "decoded";
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.Kind(), ErrorKind::PictureTooLarge);
        EXPECT_STREQ(error.what(),
                     "picture is 1500 x 1000 pixels, 6 MB decoded; at most 4 MB are supported");
    }
    EXPECT_EQ(DecodePictureImage(png, 8).size(), QSize(1500, 1000));
    EXPECT_EQ(DecodePictureImage(png).size(), QSize(1500, 1000));
}

QByteArray BytesOf(const std::vector<std::uint8_t> &bytes)
{
    return {reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// The decoder's failure for `bytes`, or "decoded".
std::string DecodeFailure(const QByteArray &bytes, ErrorKind expected)
{
    try {
        DecodePictureImage(bytes);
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
        QByteArray bytes;
        std::string message;
    };
    const Case cases[] = {
        {"the signature alone", "BM"_ba, damaged + "Unable to read image data)"},
        {"text after it", "BM is not a picture\n"_ba, damaged + "Unable to read image data)"},
        {"zeros after it", "BM"_ba + QByteArray(60, '\0'), damaged + "Unable to read image data)"},
        {"a GIF's bytes after it", "BMGIF89a"_ba + QByteArray(20, '\0'),
         damaged + "Unable to read image data)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeFailure(c.bytes, ErrorKind::PictureUndecodable), c.message);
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
        const QImage image
            = DecodePictureImage(BytesOf(RunLengthBmp(3, 2, c.compression, c.codes)));
        ASSERT_EQ(image.size(), QSize(3, 2));
        const Picture picture = PictureFromImage(image);
        const std::uint32_t red = 0x0000FF, blue = 0xFF0000;
        EXPECT_EQ(picture.ColorAt(0, 1), blue);
        EXPECT_EQ(picture.ColorAt(1, 1), red);
        EXPECT_EQ(picture.ColorAt(2, 1), red);
        EXPECT_EQ(picture.ColorAt(0, 0), red);
        EXPECT_EQ(picture.ColorAt(1, 0), blue);
        EXPECT_EQ(picture.ColorAt(2, 0), blue);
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
        const Picture picture
            = PictureFromImage(DecodePictureImage(BytesOf(EveryPatternBmp(c.masks))));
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
                = picture.ColorAt(static_cast<int>(pattern % 256), static_cast<int>(pattern / 256));
            if (got != expected && ++wrong <= 5)
                ADD_FAILURE() << std::hex << "pattern " << pattern << ": " << got << ", not "
                              << expected;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(picture.ColorAt(255, 255), 0xFFFFFFu); // 0xFFFF
        EXPECT_EQ(picture.ColorAt(0, 0), 0x000000u);
    }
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
    EXPECT_EQ(DecodePictureImage(BytesOf(whole)).size(), QSize(1, 1));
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

// The engine reads the decoder's own words: no copy, rows by the image's stride, the top byte
// left for the engine to mask, red and blue where the image's format puts them.
TEST(QtAdapter, PictureWrapsTheImageWithoutCopying)
{
    struct Layout
    {
        QImage::Format format;
        PixelOrder order;
    };
    for (const Layout &layout : {Layout{QImage::Format_RGBX8888, PixelOrder::Color},
                                 Layout{QImage::Format_RGBA8888, PixelOrder::Color},
                                 Layout{QImage::Format_RGB32, PixelOrder::Rgb32},
                                 Layout{QImage::Format_ARGB32, PixelOrder::Rgb32}}) {
        SCOPED_TRACE(layout.format);
        // Three pixels a row in rows of eight words, as a decoder with padded rows would leave
        // them.
        constexpr int kRowWords = 8;
        std::vector<std::uint32_t> words(std::size_t{kRowWords} * 2, 0xEEEEEEEEu);
        const std::uint32_t colors[2][3]
            = {{0xFF0000FFu, 0x00FF0000u, 0x12345678u}, {0x00000000u, 0xAA00FF00u, 0x00FFFFFFu}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                words[static_cast<std::size_t>(y) * kRowWords + static_cast<std::size_t>(x)]
                    = colors[y][x];
        const QImage image(reinterpret_cast<const uchar *>(words.data()), 3, 2,
                           qsizetype{kRowWords} * 4, layout.format);

        const Picture picture = PictureFromImage(image);

        EXPECT_EQ(picture.width, 3);
        EXPECT_EQ(picture.height, 2);
        EXPECT_EQ(picture.stride, kRowWords);
        EXPECT_EQ(picture.order, layout.order);
        EXPECT_EQ(static_cast<const void *>(picture.pixels),
                  static_cast<const void *>(words.data()));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const QColor qt = image.pixelColor(x, y); // Qt's own reading of the word
                const auto expected
                    = static_cast<std::uint32_t>(qt.red() | qt.green() << 8 | qt.blue() << 16);
                EXPECT_EQ(picture.ColorAt(x, y), expected) << x << "," << y;
                if (layout.order == PixelOrder::Color) {
                    EXPECT_EQ(picture.ColorAt(x, y), colors[y][x] & 0x00FFFFFFu) << x << "," << y;
                }
            }
        }
    }
}

TEST(QtAdapter, PictureKeepsItsPixelsAliveOnItsOwn)
{
    Picture picture;
    {
        QImage image(2, 1, QImage::Format_RGBX8888);
        image.setPixelColor(0, 0, QColor(1, 2, 3));
        image.setPixelColor(1, 0, QColor(4, 5, 6));
        picture = PictureFromImage(image);
    } // the address sanitizer build catches a read of freed pixels below
    EXPECT_EQ(picture.ColorAt(0, 0), 0x030201u);
    EXPECT_EQ(picture.ColorAt(1, 0), 0x060504u);
}

TEST(QtAdapter, ConvertsOtherFormatsToTheEngineLayout)
{
    QImage image(1, 1, QImage::Format_RGB32); // 0xffRRGGBB words, the other way round
    image.setPixelColor(0, 0, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(PictureFromImage(image).ColorAt(0, 0), 0x563412u);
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
