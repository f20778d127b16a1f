#include "picture/over_white.h"

#include <algorithm>
#include <cstring>

namespace tesselka {

namespace {

// QImage::convertToFormat splits a large image into segments for Qt's global thread pool and
// waits for them; where no thread can start (under `ulimit -v` a thread's stack does not fit)
// it waits for ever. It converts pieces below 64 K pixels on the calling thread, so the picture
// is converted a few rows at a time, each piece a view of the decoded rows, into one image.
constexpr qsizetype kPiecePixels = 65535;

// `decoded` in `format`; a null image when Qt cannot allocate the result.
QImage ConvertedOnThisThread(const QImage &decoded, QImage::Format format)
{
    if (decoded.format() == format)
        return decoded;
    QImage result(decoded.size(), format);
    if (result.isNull())
        return result;
    const int width = decoded.width();
    const int rowsAtOnce = static_cast<int>(std::max<qsizetype>(1, kPiecePixels / width));
    const QList<QRgb> colors = decoded.colorTable();
    for (int y = 0; y < decoded.height(); y += rowsAtOnce) {
        const int rows = std::min(rowsAtOnce, decoded.height() - y);
        QImage piece(decoded.constScanLine(y), width, rows, decoded.bytesPerLine(),
                     decoded.format());
        if (!colors.isEmpty())
            piece.setColorTable(colors);
        const QImage converted = piece.convertToFormat(format);
        if (converted.isNull())
            return {};
        const auto rowBytes
            = static_cast<std::size_t>(std::min(converted.bytesPerLine(), result.bytesPerLine()));
        for (int row = 0; row < rows; ++row)
            std::memcpy(result.scanLine(y + row), converted.constScanLine(row), rowBytes);
    }
    return result;
}

} // namespace

// With premultiplied colour, "over white" is c + (255 - a) for each channel: exact in integers, no
// rounding of our own. QPainter would do the same at the cost of a second image and a paint
// device.
QImage ComposedOverWhite(const QImage &decoded)
{
    if (!decoded.hasAlphaChannel()) {
        // Qt's RGB32 is read by the engine as it is: no second copy of the picture.
        if (decoded.format() == QImage::Format_RGB32)
            return decoded;
        return ConvertedOnThisThread(decoded, QImage::Format_RGBX8888);
    }

    QImage image = ConvertedOnThisThread(decoded, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return image;
    for (int y = 0; y < image.height(); ++y) {
        uchar *p = image.scanLine(y); // R, G, B, A bytes in this format, whatever the byte order
        for (int x = 0; x < image.width(); ++x, p += 4) {
            const int transparency = 255 - p[3];
            p[0] = static_cast<uchar>(p[0] + transparency);
            p[1] = static_cast<uchar>(p[1] + transparency);
            p[2] = static_cast<uchar>(p[2] + transparency);
            p[3] = 255;
        }
    }
    // Every alpha is 255 now, so the same bytes are a valid RGBX image; no copy.
    image.reinterpretAsFormat(QImage::Format_RGBX8888);
    return image;
}

} // namespace tesselka
