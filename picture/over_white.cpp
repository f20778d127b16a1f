#include "picture/over_white.h"

namespace tesselka {

// With premultiplied colour, "over white" is c + (255 - a) for each channel: exact in integers, no
// rounding of our own. QPainter would do the same at the cost of a second image and a paint
// device.
QImage ComposedOverWhite(const QImage &decoded)
{
    if (!decoded.hasAlphaChannel())
        return decoded.convertToFormat(QImage::Format_RGBX8888);

    QImage image = decoded.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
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
