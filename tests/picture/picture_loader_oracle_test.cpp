// The loader and the window's adapter on pictures Qt writes: sizes above Qt's own limits, the
// width checked after the EXIF rotation, the loader's allocation limit, and the preview's words.

#include "engine/conversion_error.h"

#include "picture/picture_decoder.h"
#include "picture/picture_loader.h"
#include "tests/picture/jpeg/jpeg_files.h"
#include "tests/picture/program_oracle.h"
#include "tests/support/decoded_picture.h"
#include "tests/support/test_files.h"
#include "ui/qt_adapter.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace tesselka::test {
namespace {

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
