#include "ui/picture_loader.h"

#include "engine/conversion.h"
#include "engine/conversion_error.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSize>

#include <cstdint>
#include <new>
#include <string>

namespace tesselka {

namespace {

// Qt refuses to allocate an image above 128 MB by default, which is about 33 megapixels in 32
// bits. The engine itself needs 12 bytes per pixel on top, so pictures of a few hundred megapixels
// are the practical ceiling anyway; 2 GB lets every picture up to 500 megapixels through and still
// turns a header that claims an absurd size into a clear message instead of a swapping machine.
constexpr int kAllocationLimitMegabytes = 2048;

// The formats the program promises. Qt can read a few more (XPM, XBM, PBM, ICO), but XPM and XBM
// are text formats, so a stray text file could decode as a picture; refusing them keeps "not a
// picture" an honest answer for anything that is not one of these four.
bool IsSupportedFormat(const QByteArray &format)
{
    return format == "bmp" || format == "gif" || format == "jpeg" || format == "png";
}

[[noreturn]] void Fail(ErrorKind kind, const QString &message)
{
    throw ConversionError(kind, message.toStdString());
}

QString LowerFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// Qt's own reason in brackets, when it adds something to ours; its generic texts say nothing that
// "not a … picture" has not said already.
QString ReaderReason(const QImageReader &reader)
{
    const QString reason = reader.errorString();
    if (reason.isEmpty() || reason == QLatin1String("Unknown error")
        || reason == QLatin1String("Unsupported image format"))
        return {};
    return QLatin1String(" (") + reason + QLatin1Char(')');
}

std::uint32_t LittleEndian(const QByteArray &bytes, int at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i]));
    return value;
}

// Whether an uncompressed BMP ends before its last row. Qt's BMP reader stops reading at the end
// of the file but still returns the image, with the rows it did not get left as whatever the
// allocation held, which would become a table of random colours. `header` is the file's first 34
// bytes (fewer when the file is shorter; Qt refuses those itself).
bool IsCutBmp(const QByteArray &header, qint64 fileSize)
{
    if (header.size() < 34)
        return false;
    const std::uint32_t pixelOffset = LittleEndian(header, 10, 4);
    const std::uint32_t infoSize = LittleEndian(header, 14, 4);
    std::int64_t width = 0, height = 0, bitsPerPixel = 0, compression = 0;
    if (infoSize == 12) { // the old OS/2 header: 16-bit sizes, never compressed
        width = LittleEndian(header, 18, 2);
        height = LittleEndian(header, 20, 2);
        bitsPerPixel = LittleEndian(header, 24, 2);
    } else {
        width = static_cast<std::int32_t>(LittleEndian(header, 18, 4));
        height = static_cast<std::int32_t>(LittleEndian(header, 22, 4)); // < 0: top row first
        bitsPerPixel = LittleEndian(header, 28, 2);
        compression = LittleEndian(header, 30, 4);
    }
    // Only the uncompressed layouts (plain, BITFIELDS, ALPHABITFIELDS) have a size known in
    // advance; a run-length coded one ends where its codes say.
    if (compression != 0 && compression != 3 && compression != 6)
        return false;
    const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    return fileSize < pixelOffset + rowBytes * (height < 0 ? -height : height);
}

QString OutOfMemoryMessage(QSize size)
{
    return QStringLiteral("not enough memory for a %1 x %2 picture")
        .arg(size.width())
        .arg(size.height());
}

void CheckSize(QSize size)
{
    if (size.width() > kMaxPictureWidth) {
        Fail(ErrorKind::PictureTooWide,
             QStringLiteral("picture is %1 pixels wide; at most %2 are supported")
                 .arg(size.width())
                 .arg(kMaxPictureWidth));
    }
    // The decoded image takes up to 4 bytes per pixel; Qt would refuse it later with a warning on
    // the console and nothing but "unable to read image data" for us, so refuse it here by name.
    const std::int64_t bytes = std::int64_t{size.width()} * size.height() * 4;
    if (bytes > std::int64_t{kAllocationLimitMegabytes} * 1024 * 1024)
        Fail(ErrorKind::OutOfMemory, OutOfMemoryMessage(size));
}

// Composes the picture over white and returns it as Format_RGBX8888. With premultiplied colour,
// "over white" is c + (255 - a) for each channel: exact in integers, no rounding of our own, and a
// fully transparent pixel becomes 255, 255, 255 whatever colour it carries. QPainter would do the
// same at the cost of a second image and a paint device.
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

QImage LoadChecked(const QString &path)
{
    // QFileInfo first: QImageReader says "File not found" for a folder and for a locked file
    // alike, and a person needs to know which.
    const QFileInfo info(path);
    if (!info.exists())
        Fail(ErrorKind::PictureMissing, QStringLiteral("cannot read picture: no such file"));
    if (info.isDir())
        Fail(ErrorKind::PictureMissing, QStringLiteral("cannot read picture: it is a folder"));

    // Opening the file ourselves gives the operating system's reason, and isReadable() would be
    // wrong for root and for ACLs.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString reason = file.error() == QFileDevice::PermissionsError
            ? QStringLiteral("permission denied")
            : LowerFirst(file.errorString());
        Fail(ErrorKind::PictureUnreadable, QStringLiteral("cannot read picture: ") + reason);
    }

    const QByteArray header = file.peek(34);

    QImageReader::setAllocationLimit(kAllocationLimitMegabytes); // process-wide in Qt
    QImageReader reader(&file);
    // The name says nothing: a GIF saved as .jpg is still a GIF, and a text file named .bmp is
    // still text.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true); // the EXIF orientation, as picture viewers show the JPEG

    const QByteArray format = reader.format(); // probes the content; empty when nothing matches
    if (!IsSupportedFormat(format)) {
        Fail(ErrorKind::PictureUndecodable,
             QStringLiteral("cannot read picture: not a BMP, GIF, JPEG or PNG picture")
                 + ReaderReason(reader));
    }

    QSize size = reader.size(); // from the header; invalid when the format cannot tell early
    if (size.isValid()) {
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose(); // the width that counts is the one after the EXIF rotation
        CheckSize(size);
    }

    if (format == "bmp" && IsCutBmp(header, file.size())) {
        Fail(ErrorKind::PictureUndecodable,
             QStringLiteral("cannot read picture: the BMP data is damaged or incomplete (the file "
                            "ends before its last row)"));
    }

    // The first call of read() gives the first frame of an animated GIF, which is the one we want.
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        Fail(ErrorKind::PictureUndecodable,
             QStringLiteral("cannot read picture: the %1 data is damaged or incomplete")
                     .arg(QString::fromLatin1(format.toUpper()))
                 + ReaderReason(reader));
    }
    CheckSize(decoded.size()); // a header without a size has not been checked yet

    QImage image = ComposedOverWhite(decoded);
    if (image.isNull()) // Qt reports a failed allocation as a null image, not as bad_alloc
        Fail(ErrorKind::OutOfMemory, OutOfMemoryMessage(decoded.size()));
    return image;
}

} // namespace

QImage LoadPictureImage(const QString &path)
{
    try {
        return LoadChecked(path);
    } catch (const std::bad_alloc &) {
        Fail(ErrorKind::OutOfMemory, QStringLiteral("not enough memory to load the picture"));
    }
}

} // namespace tesselka
