/*
 * Builds JPEG byte streams in memory, with no files on disk. A QImage goes through Qt's writer,
 * and the finished bytes can then gain an EXIF segment. CMYK takes its own path, fed row by row
 * straight into libjpeg.
 */
#include "tests/picture/jpeg/jpeg_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstdlib>

// clang-format off
#include <cstdio> // jpeglib.h uses FILE without declaring it
#include <jpeglib.h>
// clang-format on

namespace tesselka::test {

QImage PatternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red and blue stay constant over cells of 3 x 2 pixels, while green climbs by 9 per
            // column and wraps, from 252 at x = 28 to 5 at x = 29.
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

Bytes WithOrientation(Bytes jpeg, int orientation, bool bigEndian)
{
    // The length 0x22 is 34: 2 for itself, 6 for the Exif header and 26 for the TIFF part (8
    // header, 2 count, 12 entry, 4 next offset). Any added field must change it.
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
    // A 16-bit value sits in the first two bytes of the four-byte value field in either byte
    // order, so the padding follows it.
    u16(static_cast<std::uint32_t>(orientation));
    u16(0);
    u32(0);
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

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
    // The defaults depend on in_color_space, so that must be set first.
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
    // jpeg_finish_compress sets the final pointer and size, so the copy comes after it. The buffer
    // is malloc'ed by libjpeg and left to the caller to free.
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

} // namespace tesselka::test
