#include "picture/picture_decoder.h"

#include "engine/conversion_error.h"
#include "engine/picture_limits.h"

#include "picture/available_memory.h"
#include "picture/jpeg_warnings.h"
#include "picture/over_white.h"
#include "picture/picture_structure.h"
#include "picture/sixteen_bit_colors.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSize>

#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace tesselka {

namespace {

// The formats the program promises. Qt can read a few more (XPM, XBM, PBM, ICO), but XPM and XBM
// are text formats, so a stray text file could decode as a picture; refusing them keeps "not a
// picture" an honest answer for anything that is not one of these four.
std::optional<PictureFormat> SupportedFormat(const QByteArray &format)
{
    if (format == "bmp")
        return PictureFormat::Bmp;
    if (format == "gif")
        return PictureFormat::Gif;
    if (format == "jpeg")
        return PictureFormat::Jpeg;
    if (format == "png")
        return PictureFormat::Png;
    return std::nullopt;
}

bool LooksLikeBmp(const QByteArray &bytes)
{
    return bytes.startsWith("BM");
}

[[noreturn]] void FailUndecodable(const QString &reason)
{
    throw ConversionError(ErrorKind::PictureUndecodable, CannotReadPicture(reason.toStdString()));
}

// `reason` is empty or " (…)".
[[noreturn]] void FailDamaged(const QByteArray &format, const QString &reason)
{
    FailUndecodable(QStringLiteral("the %1 data is damaged or incomplete%2")
                        .arg(QString::fromLatin1(format.toUpper()), reason));
}

QString InBrackets(const QString &reason)
{
    return reason.isEmpty() ? QString() : QLatin1String(" (") + reason + QLatin1Char(')');
}

// Qt's own reason in brackets, when it adds something to ours; its generic texts say nothing that
// "not a … picture" has not said already.
QString ReaderReason(const QImageReader &reader)
{
    const QString reason = reader.errorString();
    if (reason == QLatin1String("Unknown error")
        || reason == QLatin1String("Unsupported image format"))
        return {};
    return InBrackets(reason);
}

// Qt's limit is one number for the whole process, read by every reader as it allocates. Writing
// it only when it changes, under a lock, keeps the pictures that load on several threads at once
// (tesselka-cli -j) from racing on it: after the first load nobody writes it again.
void UseAllocationLimit(int megabytes)
{
    static std::mutex guard;
    const std::lock_guard lock(guard);
    if (QImageReader::allocationLimit() != megabytes)
        QImageReader::setAllocationLimit(megabytes);
}

std::string Megabytes(std::uint64_t bytes)
{
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// Qt's GIF reader refuses a screen of 2^28 pixels or more (1 GB in 32 bits), whatever the
// allocation limit, with nothing but "unable to read image data".
constexpr std::int64_t kMaxGifPixels = (std::int64_t{1} << 28) - 1;

// `beforeDecoding`: the memory left is checked too; after decoding, the picture has been given
// its memory already.
void CheckSize(QSize size, int allocationLimitMegabytes, int bytesPerPixel, PictureFormat kind,
               bool beforeDecoding)
{
    CheckPictureWidth(size.width());
    if (kind == PictureFormat::Gif && std::int64_t{size.width()} * size.height() > kMaxGifPixels) {
        throw ConversionError(ErrorKind::PictureTooLarge,
                              "picture is " + std::to_string(size.width()) + " x "
                                  + std::to_string(size.height()) + " pixels; at most "
                                  + std::to_string(kMaxGifPixels) + " are supported in a GIF");
    }
    // The decoded image takes 4 bytes per pixel, 8 for a PNG of 16 bits a channel; Qt would refuse
    // it later with a warning on the console and nothing but "unable to read image data" for us, so
    // refuse it here by name. Above the loader's own limit the picture is too large however much
    // memory is free; below it, it must still fit in what the machine and the process's limits
    // leave.
    const std::uint64_t needed = std::uint64_t(size.width()) * std::uint64_t(size.height())
        * static_cast<std::uint64_t>(bytesPerPixel);
    const std::uint64_t limit = std::uint64_t(allocationLimitMegabytes) << 20;
    if (needed > limit) {
        throw ConversionError(ErrorKind::PictureTooLarge,
                              "picture is " + std::to_string(size.width()) + " x "
                                  + std::to_string(size.height()) + " pixels, " + Megabytes(needed)
                                  + " decoded; at most " + Megabytes(limit) + " are supported");
    }
    if (beforeDecoding)
        CheckPictureFits(needed, AvailableMemoryBytes(), size.width(), size.height());
}

QImage DecodeChecked(const QByteArray &bytes, int allocationLimitMegabytes)
{
    if (bytes.isEmpty())
        FailUndecodable(QStringLiteral("the file is empty"));

    UseAllocationLimit(allocationLimitMegabytes);
    QBuffer device;
    device.setData(bytes); // shares the bytes, no copy
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    // The name says nothing: a GIF saved as .jpg is still a GIF, and a text file named .bmp is
    // still text.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true); // the EXIF orientation, as picture viewers show the JPEG
    if (LooksLikeBmp(bytes)) {
        // No plugin claims a file that starts with "BM" (SVG wants text, GIF "GIF8", ICO a zero
        // word, JPEG FF D8), and Qt's own BMP reader takes any file that does, so probing them all
        // ends there anyway. Naming it, without asking every plugin whether it knows the name,
        // saves loading them all, and with them the SVG and JPEG libraries, for each picture.
        reader.setDecideFormatFromContent(false);
        reader.setAutoDetectImageFormat(false);
        reader.setFormat("bmp");
    }

    const QByteArray format = reader.format(); // probes the content; empty when nothing matches
    const std::optional<PictureFormat> kind = SupportedFormat(format);
    if (!kind) {
        FailUndecodable(QStringLiteral("not a BMP, GIF, JPEG or PNG picture")
                        + ReaderReason(reader));
    }
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                             static_cast<std::size_t>(bytes.size()));
    const auto damage = [&] { return QString::fromStdString(StructureDamage(*kind, file)); };
    // Qt decodes a PNG of 16 bits a channel into 64-bit pixels, and counts them so against its
    // allocation limit.
    const int bytesPerPixel
        = *kind == PictureFormat::Png && file.size() > 24 && file[24] == 16 ? 8 : 4;

    // The PNG first: libpng reads the header for the size, and its complaints about a damaged one
    // would reach stderr before ours.
    if (*kind == PictureFormat::Png) {
        if (const QString reason = damage(); !reason.isEmpty())
            FailDamaged(format, InBrackets(reason));
    }

    // Qt's reader gives no size for a BMP header it finds implausible (above 16384 x 16384
    // pixels), and for a GIF it gives the first frame's, while it decodes onto the whole screen;
    // "too wide" is the clearer answer for both.
    QSize size = reader.size(); // from the header; invalid when the format cannot tell early
    if (const auto stated = StatedSize(*kind, file); stated) {
        const QSize statedSize(stated->width, stated->height);
        if (!size.isValid())
            size = statedSize;
        else if (*kind == PictureFormat::Gif)
            size = size.expandedTo(statedSize); // the frame lies in the screen
    }
    if (size.isValid()) {
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose(); // the width that counts is the one after the EXIF rotation
        CheckSize(size, allocationLimitMegabytes, bytesPerPixel, *kind, true);
    }

    if (*kind != PictureFormat::Png) {
        if (const QString reason = damage(); !reason.isEmpty())
            FailDamaged(format, InBrackets(reason));
    }

    // The first call of read() gives the first frame of an animated GIF, which is the one we want.
    QString jpegDamage;
    QImage decoded = [&] {
        if (*kind != PictureFormat::Jpeg)
            return reader.read();
        const JpegWarnings warnings;
        QImage image = reader.read();
        jpegDamage = warnings.Damage();
        return image;
    }();
    if (decoded.isNull())
        FailDamaged(format, ReaderReason(reader));
    if (!jpegDamage.isEmpty())
        FailDamaged(format, InBrackets(jpegDamage));
    // A header without a size is checked now.
    CheckSize(decoded.size(), allocationLimitMegabytes, bytesPerPixel, *kind, false);

    if (*kind == PictureFormat::Bmp) {
        if (const auto bits = SixteenBitChannels(file))
            decoded = WidenedSixteenBitColors(std::move(decoded), *bits);
    }

    QImage image = ComposedOverWhite(decoded);
    if (image.isNull()) // Qt reports a failed allocation as a null image, not as bad_alloc
        FailOutOfMemory(decoded.width(), decoded.height());
    return image;
}

} // namespace

QImage DecodePictureImage(const QByteArray &bytes, int allocationLimitMegabytes)
{
    // Qt allocates with new in places (the readers' tables); a failure there is still a picture
    // too large to load.
    try {
        return DecodeChecked(bytes, allocationLimitMegabytes);
    } catch (const std::bad_alloc &) {
        throw ConversionError(ErrorKind::OutOfMemory, "not enough memory to load the picture");
    }
}

} // namespace tesselka
