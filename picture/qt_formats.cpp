/*
 * Decodes a PNG or GIF held in memory with Qt's image reader and passes it to the sink as
 * 0x00BBGGRR words. The size the reader reports goes to the caller's check before any pixel is
 * decoded. The sink begins only once decoding and composing over white have succeeded, so a
 * picture Qt refuses never reaches it.
 */
#include "picture/qt_formats.h"

#include "engine/conversion_error.h"
#include "engine/picture_limits.h"

#include "picture/over_white.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <mutex>
#include <string>

namespace tesselka {

namespace {

// Qt keeps one limit for the whole process, so the lock makes comparing and setting it a single
// step between threads.
void UseAllocationLimit(int megabytes)
{
    static std::mutex guard;
    const std::lock_guard lock(guard);
    if (QImageReader::allocationLimit() != megabytes)
        QImageReader::setAllocationLimit(megabytes);
}

// Empty for Qt's two generic messages, so that the error text then ends without brackets.
std::string ReaderReason(const QImageReader &reader)
{
    const QString reason = reader.errorString();
    if (reason == QLatin1String("Unknown error")
        || reason == QLatin1String("Unsupported image format"))
        return {};
    return " (" + reason.toStdString() + ")";
}

} // namespace

void DecodeWithQt(std::span<const std::uint8_t> file, PictureFormat format, PictureSink &sink,
                  int allocationLimitMegabytes, const std::function<void(int, int)> &checkSize)
{
    UseAllocationLimit(allocationLimitMegabytes);
    // Wraps the caller's bytes without copying them; `file` must stay valid until reading ends.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(file.data()),
                                                     static_cast<qsizetype>(file.size()));
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    const char *name = format == PictureFormat::Png ? "PNG" : "GIF";
    QImageReader reader(&device, format == PictureFormat::Png ? "png" : "gif");
    reader.setAutoDetectImageFormat(false);
    // An invalid size skips the check and leaves the verdict to read().
    if (const QSize size = reader.size(); size.isValid())
        checkSize(size.width(), size.height());
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        throw ConversionError(ErrorKind::PictureUndecodable,
                              CannotReadPicture(std::string("the ") + name
                                                + " data is damaged or incomplete"
                                                + ReaderReason(reader)));
    }
    const QImage image = ComposedOverWhite(decoded);
    if (image.isNull())
        FailOutOfMemory(decoded.width(), decoded.height());
    sink.Begin(image.width(), image.height(), 0);
    std::uint32_t *plane = sink.Pixels();
    const bool rgb32 = image.format() == QImage::Format_RGB32;
    for (int y = 0; y < image.height(); ++y) {
        const auto *in = reinterpret_cast<const std::uint32_t *>(image.constScanLine(y));
        std::uint32_t *out = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width());
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t w = in[x];
            // RGB32 has red and blue the other way round: 0xFF112233 becomes 0x00332211. Other
            // words only lose their top byte.
            out[x] = rgb32 ? ((w >> 16 & 0xFFu) | (w & 0xFF00u) | (w & 0xFFu) << 16)
                           : (w & 0x00FFFFFFu);
        }
    }
    sink.RowsDone(image.height());
}

} // namespace tesselka
