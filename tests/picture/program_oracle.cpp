/*
 * Decodes a picture file both with Qt's QImageReader and with the program's own decoder, and
 * reports the pixels that differ. ExpectSamePixels drives the comparison: QtWords gives the
 * expected size and words, and DecodedPictureOf gives ours. A word from Qt has red in its low
 * byte, then green and blue, and a top byte of zero. The other functions supply bytes and pixel
 * values for test files, and no state is kept between calls.
 */
#include "tests/picture/program_oracle.h"

#include "picture/bmp/sixteen_bit_colors.h"
#include "picture/picture_decoder.h"
#include "tests/support/decoded_picture.h"
#include "tests/support/test_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <string>

namespace tesselka::test {

Bytes ReadBytes(const std::filesystem::path &path)
{
    const std::string bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// `size` may be at most 4, since shifting a 32-bit value by 32 or more is undefined. 0x1234 in 2
// bytes is appended as 34 12.
void Append(Bytes &bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Unsigned arithmetic wraps, so large coordinates are well defined. The result has up to 29 bits,
// and callers take the bits they need: (1, 0, 0) gives 0x13C6EF36.
std::uint32_t Pattern(int x, int y, int salt)
{
    return static_cast<std::uint32_t>(
        (x * 2654435761u + y * 40503u + static_cast<unsigned>(salt) * 97u) >> 3);
}

// `width` and `height` are set only when Qt reads the file; on nullopt they keep the caller's
// values.
std::optional<std::vector<std::uint32_t>> QtWords(const Bytes &bytes, int &width, int &height,
                                                  std::optional<std::array<int, 4>> sixteenBits)
{
    QByteArray data(reinterpret_cast<const char *>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    // Off by default in Qt. The size is taken from the image after this, so a quarter turn swaps
    // width and height.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    width = image.width();
    height = image.height();
    if (sixteenBits
        && (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)) {
        const bool alpha = image.format() == QImage::Format_ARGB32;
        // Shifting recovers the channel's own bits, which WidenedChannel then expands: with 5
        // bits, 132 becomes 16 first. Channels of 0 bits, or of 8 and more, keep Qt's value.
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
        // QRgb has blue in its low byte, so red and blue change places: 0xFFC86432 becomes
        // 0x3264C8.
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
            // Premultiplied channels don't exceed the alpha, so adding 255 - alpha can't carry
            // into the next byte: 200 at alpha 128 is stored as 100, and 100 + 127 = 227.
            const std::uint32_t white = 255u - p[3];
            words.push_back((p[0] + white) | (p[1] + white) << 8 | (p[2] + white) << 16);
        }
    }
    return words;
}

void ExpectSamePixels(const Bytes &file, std::optional<std::array<int, 4>> sixteenBits)
{
    int width = 0, height = 0;
    const auto qt = QtWords(file, width, height, sixteenBits);
    ASSERT_TRUE(qt) << "Qt cannot read the file";
    const DecodedPicture ours = DecodedPictureOf(file);
    // Both sizes must agree before the loops, which index the two pictures with Qt's width and
    // height.
    ASSERT_EQ(ours.width, width);
    ASSERT_EQ(ours.height, height);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t expected = (*qt)[static_cast<std::size_t>(y * width + x)];
            // `wrong` grows only on a mismatch; the first five are described, and the check after
            // the loops reports the total.
            if (ours.At(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << std::hex << "(" << std::dec << x << ", " << y << "): " << std::hex
                              << ours.At(x, y) << ", Qt " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace tesselka::test
