/*
 * Decodes a picture file held in memory with Qt and flattens it to one 32-bit word a pixel, red in
 * the low byte and the top byte 0. Pixels with alpha are composed over white on the way; others
 * only change layout. A file that Qt cannot read gives an error text, a size of 0 x 0 and no
 * words.
 */
#include "tests/picture/qt_oracle.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>

namespace tesselka::test {

OraclePicture QtDecoded(const std::vector<std::uint8_t> &file)
{
    QByteArray bytes(reinterpret_cast<const char *>(file.data()),
                     static_cast<qsizetype>(file.size()));
    // The buffer reads from bytes without owning it, so bytes has to outlive both device and
    // reader.
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QImage decoded = reader.read();
    OraclePicture picture;
    if (decoded.isNull()) {
        picture.error = reader.errorString().toStdString();
        return picture;
    }
    // The loader's composition: premultiplied 8-bit colour, then c + 255 - a in each channel;
    // a picture without alpha only changes its layout.
    QImage image;
    if (decoded.hasAlphaChannel()) {
        image = decoded.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            uchar *p = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x, p += 4) {
                // Premultiplied colour never exceeds its alpha, so the sum stays within 255:
                // colour 100 at alpha 128 gives 227, and a fully transparent pixel gives 255.
                const int transparency = 255 - p[3];
                p[0] = static_cast<uchar>(p[0] + transparency);
                p[1] = static_cast<uchar>(p[1] + transparency);
                p[2] = static_cast<uchar>(p[2] + transparency);
            }
        }
    } else {
        image = decoded.convertToFormat(QImage::Format_RGBX8888);
    }
    picture.width = image.width();
    picture.height = image.height();
    picture.words.resize(static_cast<std::size_t>(picture.width)
                         * static_cast<std::size_t>(picture.height));
    for (int y = 0; y < image.height(); ++y) {
        const uchar *p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4)
            picture.words[static_cast<std::size_t>(y * picture.width + x)]
                = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
    }
    return picture;
}

bool QtReads(const char *format)
{
    return QImageReader::supportedImageFormats().contains(QByteArray(format));
}

} // namespace tesselka::test
