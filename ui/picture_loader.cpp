#include "ui/picture_loader.h"

#include "engine/conversion.h"
#include "engine/conversion_error.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QMessageLogContext>
#include <QSize>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>

namespace tesselka {

namespace {

// Qt refuses to allocate an image above 128 MB by default, which is about 33 megapixels in 32
// bits. The engine itself needs 12 bytes per pixel on top, so pictures of a few hundred megapixels
// are the practical ceiling anyway; 2 GB lets every picture up to 500 megapixels through and still
// turns a header that claims an absurd size into a clear message instead of a swapping machine.
static_assert(kPictureAllocationLimitMegabytes == 2048);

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

[[noreturn]] void FailDamaged(const QByteArray &format, const QString &reason)
{
    Fail(ErrorKind::PictureUndecodable,
         QStringLiteral("cannot read picture: the %1 data is damaged or incomplete%2")
             .arg(QString::fromLatin1(format.toUpper()), reason));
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

// --- Files cut short ----------------------------------------------------------------------------
// Qt's readers take a file that ends early as a picture whenever they can: the BMP reader leaves
// the missing rows as whatever the allocation held, the GIF reader returns the frame as far as it
// got, and the JPEG reader ends the data with a marker of its own, so libjpeg fills the rest with
// grey and at most warns on the console. Each would become a table of colours that are not in the
// picture. So the file's own structure is walked first, which costs a pass over bytes already in
// memory and, unlike catching the decoders' console warnings, does not depend on their wording or
// on the logging rules in force.

// A read-only view of the file's bytes that answers "the file ends here" instead of reading past.
class Bytes
{
public:
    explicit Bytes(const QByteArray &bytes) : m_bytes(bytes) { }

    qint64 Size() const { return m_bytes.size(); }
    bool Has(qint64 at, qint64 count) const
    {
        return at >= 0 && count >= 0 && at + count <= Size();
    }
    std::uint32_t At(qint64 at) const { return static_cast<std::uint8_t>(m_bytes[at]); }
    std::uint32_t Little(qint64 at, int size) const
    {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | At(at + i);
        return value;
    }
    std::uint32_t Big(qint64 at, int size) const
    {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | At(at + i);
        return value;
    }
    const char *Data(qint64 at) const { return m_bytes.constData() + at; }

private:
    const QByteArray &m_bytes;
};

// Whether an uncompressed BMP ends before its last row. Files too short for the header are left to
// Qt, which refuses them itself.
bool IsCutBmp(const Bytes &file)
{
    if (!file.Has(0, 34))
        return false;
    const std::uint32_t pixelOffset = file.Little(10, 4);
    const std::uint32_t infoSize = file.Little(14, 4);
    std::int64_t width = 0, height = 0, bitsPerPixel = 0, compression = 0;
    if (infoSize == 12) { // the old OS/2 header: 16-bit sizes, never compressed
        width = file.Little(18, 2);
        height = file.Little(20, 2);
        bitsPerPixel = file.Little(24, 2);
    } else {
        width = static_cast<std::int32_t>(file.Little(18, 4));
        height = static_cast<std::int32_t>(file.Little(22, 4)); // < 0: top row first
        bitsPerPixel = file.Little(28, 2);
        compression = file.Little(30, 4);
    }
    // Only the uncompressed layouts (plain, BITFIELDS, ALPHABITFIELDS) have a size known in
    // advance; a run-length coded one ends where its codes say.
    if (compression != 0 && compression != 3 && compression != 6)
        return false;
    if (width <= 0 || height == 0 || bitsPerPixel == 0)
        return false; // Qt refuses these itself
    // A header may claim 2^31 rows of 2^47 bits: compared by division, as their product overflows.
    const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    const std::int64_t room = file.Size() - pixelOffset;
    return room < 0 || (height < 0 ? -height : height) > room / rowBytes;
}

// Sub-blocks of a GIF, from `at` to the empty one that ends them; returns the offset after it,
// or -1 when the file ends first.
qint64 SkipGifSubBlocks(const Bytes &file, qint64 at)
{
    while (file.Has(at, 1)) {
        const qint64 size = file.At(at);
        if (size == 0)
            return at + 1;
        at += 1 + size;
    }
    return -1;
}

// Whether a GIF ends before the end of its first image, the one the run converts; the frames after
// it may be cut, as nothing reads them. A block that is no GIF block stops the walk and is left to
// Qt's reader to judge.
bool IsCutGif(const Bytes &file)
{
    constexpr qint64 kScreenEnd = 13; // "GIF89a" and the logical screen descriptor
    if (!file.Has(0, kScreenEnd))
        return true;
    const std::uint32_t screenFlags = file.At(10);
    qint64 at = kScreenEnd;
    if (screenFlags & 0x80) // the global colour table
        at += 3 * (qint64{2} << (screenFlags & 7));
    for (;;) {
        if (!file.Has(at, 1))
            return true;
        const std::uint32_t introducer = file.At(at);
        if (introducer == 0x21) { // an extension: its label, then sub-blocks
            at = file.Has(at + 1, 1) ? SkipGifSubBlocks(file, at + 2) : -1;
            if (at < 0)
                return true;
        } else if (introducer == 0x2C) { // the image: descriptor, colour table, code size, data
            if (!file.Has(at, 10))
                return true;
            const std::uint32_t imageFlags = file.At(at + 9);
            at += 10;
            if (imageFlags & 0x80)
                at += 3 * (qint64{2} << (imageFlags & 7));
            return !file.Has(at, 1) || SkipGifSubBlocks(file, at + 1) < 0;
        } else {
            return false; // the trailer, or no GIF block at all: Qt says what it makes of it
        }
    }
}

// Whether a JPEG ends before its end-of-image marker. The walk follows the segments by their
// lengths (so an EXIF thumbnail, a JPEG of its own with its own end marker, is passed over whole)
// and each scan's coded data to the marker after it; bytes after the end marker do not count,
// cameras append data there. A file whose coded data alone was cut cannot be told from a whole
// one by anything else: libjpeg decodes it, grey to the end, with a warning at most.
bool IsCutJpeg(const Bytes &file)
{
    qint64 at = 2; // after the start-of-image marker, which the format probe has seen
    for (;;) {
        // libjpeg passes over stray bytes between segments and over fill bytes before a marker.
        while (file.Has(at, 1) && file.At(at) != 0xFF)
            ++at;
        while (file.Has(at, 1) && file.At(at) == 0xFF)
            ++at;
        if (!file.Has(at, 1))
            return true;
        const std::uint32_t marker = file.At(at++);
        if (marker == 0xD9) // end of image
            return false;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // no length follows these
        if (!file.Has(at, 2))
            return true;
        const qint64 length = file.Big(at, 2);
        if (length < 2)
            return false; // damaged rather than cut: libjpeg refuses it itself
        at += length;
        if (!file.Has(at, 0))
            return true;
        if (marker != 0xDA)
            continue;
        // Start of scan: coded data up to the next marker that is not a restart marker; FF 00 is a
        // coded FF byte.
        for (;; ++at) {
            if (!file.Has(at, 2))
                return true;
            if (file.At(at) != 0xFF)
                continue;
            const std::uint32_t next = file.At(at + 1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                ++at;
                continue;
            }
            if (next != 0xFF)
                break;
        }
    }
}

// What libjpeg says, through Qt's JPEG reader, about the coded data that this thread decodes while
// the object lives. A flipped bit in the coded data of a whole file is found nowhere else: libjpeg
// decodes past it, the blocks after it in wrong colours, and only warns. Qt passes the warning to
// the process's message handler, so this one is put in front of it for the length of the decode
// (the first decode of several at once puts it there, the last one takes it away) and hands
// every message on to the handler it stands in for, tesselka-cli's silencer among them.
// Messages of other threads and of other sources only pass through. Should the logging rules turn
// the reader's warnings off, nothing is caught and the picture converts as libjpeg decoded it.
class JpegWarnings
{
public:
    JpegWarnings()
    {
        const std::lock_guard lock(s_guard);
        if (s_users++ == 0)
            s_previous = qInstallMessageHandler(Handle);
        t_current = this;
    }
    ~JpegWarnings()
    {
        const std::lock_guard lock(s_guard);
        t_current = nullptr;
        if (--s_users == 0) {
            // Someone who put a handler of their own in front of ours in the meantime keeps it.
            if (const QtMessageHandler current = qInstallMessageHandler(s_previous);
                current != Handle)
                qInstallMessageHandler(current);
        }
    }
    JpegWarnings(const JpegWarnings &) = delete;
    JpegWarnings &operator=(const JpegWarnings &) = delete;

    // The first warning that says the coded data is damaged, as libjpeg words it, or empty.
    QString Damage() const { return m_damage; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (JpegWarnings *current = t_current; current && current->m_damage.isEmpty()
            && context.category && qstrcmp(context.category, "qt.gui.imageio.jpeg") == 0
            && IsDamage(message))
            current->m_damage = message;
        if (const QtMessageHandler previous = s_previous)
            previous(type, context, message);
    }
    // libjpeg's warnings about the coded data. Others, such as "extraneous bytes before marker"
    // or unusual scan parameters, come with files that decode whole, and pass.
    static bool IsDamage(const QString &message)
    {
        return message.startsWith(QLatin1String("Corrupt JPEG data: bad Huffman code"))
            || message.startsWith(QLatin1String("Corrupt JPEG data: premature end of data segment"))
            || message.startsWith(QLatin1String("Corrupt JPEG data: found marker"))
            || message.startsWith(QLatin1String("Premature end of JPEG file"));
    }

    static inline std::mutex s_guard;
    static inline int s_users = 0;
    static inline std::atomic<QtMessageHandler> s_previous = nullptr;
    static inline thread_local JpegWarnings *t_current = nullptr;
    QString m_damage;
};

// PNG's CRC-32 (ISO 3309, the one of zlib), over a chunk's type and data.
std::uint32_t Crc32(const char *data, qint64 size)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<std::uint8_t>(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The bit depths that PNG allows for each colour type.
bool IsPngDepth(std::uint32_t colorType, std::uint32_t depth)
{
    switch (colorType) {
    case 0: // grey
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: // palette
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: // RGB
    case 4: // grey and alpha
    case 6: // RGBA
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// Why a PNG cannot be decoded as it stands, or empty when its chunks are whole up to IEND and the
// image chunks (those whose type starts with a capital) carry their right checksums. libpng finds
// the same faults, but prints its reason on stderr itself, past Qt and past our one line; a bad
// checksum in an ancillary chunk only makes it drop that chunk, so that one is left to it.
QString PngDamage(const Bytes &file)
{
    constexpr std::uint32_t kIhdr = 0x49484452, kIdat = 0x49444154, kIend = 0x49454E44;
    qint64 at = 8; // after the signature, which the format probe has seen
    bool imageData = false;
    for (bool first = true;; first = false) {
        if (!file.Has(at, 8))
            return QStringLiteral(" (the file ends before its IEND chunk)");
        const qint64 length = file.Big(at, 4);
        const std::uint32_t type = file.Big(at + 4, 4);
        if (length > 0x7FFFFFFF)
            return QStringLiteral(" (a chunk has an impossible length)");
        if (!file.Has(at + 8, length + 4))
            return QStringLiteral(" (the file ends before its IEND chunk)");
        for (int i = 4; i < 8; ++i) {
            const std::uint32_t letter = file.At(at + i) | 0x20; // small or capital
            if (letter < 'a' || letter > 'z')
                return QStringLiteral(" (a chunk has an impossible type)");
        }
        const bool critical = (type & 0x20000000u) == 0;
        if (critical && Crc32(file.Data(at + 4), length + 4) != file.Big(at + 8 + length, 4))
            return QStringLiteral(" (a chunk's checksum is wrong)");
        if (first && (type != kIhdr || length != 13))
            return QStringLiteral(" (it does not start with its header chunk)");
        if (first) {
            // libpng refuses the same values, on stderr; Qt then reads a size of 0 x 0.
            const std::uint32_t width = file.Big(at + 8, 4), height = file.Big(at + 12, 4);
            const std::uint32_t depth = file.At(at + 16), colorType = file.At(at + 17);
            if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF
                || !IsPngDepth(colorType, depth) || file.At(at + 18) != 0 || file.At(at + 19) != 0
                || file.At(at + 20) > 1)
                return QStringLiteral(" (its header chunk holds impossible values)");
        }
        imageData = imageData || type == kIdat;
        if (type == kIend)
            return imageData ? QString() : QStringLiteral(" (it holds no image data)");
        at += 12 + length;
    }
}

// --- Sizes and colours --------------------------------------------------------------------------

// The size that a BMP header or a GIF's logical screen states. Qt's reader gives none for a BMP
// header it finds implausible (above 16384 x 16384 pixels), and for a GIF it gives the first
// frame's, while it decodes onto the whole screen; "too wide" is the clearer answer for both.
// Invalid for the other formats and for a header too short to hold a size.
QSize StatedSize(const QByteArray &format, const Bytes &file)
{
    if (format == "gif" && file.Has(0, 10))
        return {static_cast<int>(file.Little(6, 2)), static_cast<int>(file.Little(8, 2))};
    if (format != "bmp" || !file.Has(0, 26))
        return {};
    if (file.Little(14, 4) == 12) // the old OS/2 header: 16-bit sizes
        return {static_cast<int>(file.Little(18, 2)), static_cast<int>(file.Little(20, 2))};
    const auto width = static_cast<std::int32_t>(file.Little(18, 4));
    const auto height = static_cast<std::int32_t>(file.Little(22, 4)); // < 0: top row first
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return {};
    return {width, height < 0 ? -height : height};
}

QString OutOfMemoryMessage(QSize size)
{
    return QStringLiteral("not enough memory for a %1 x %2 picture")
        .arg(size.width())
        .arg(size.height());
}

void CheckSize(QSize size, int allocationLimitMegabytes)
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
    if (bytes > std::int64_t{allocationLimitMegabytes} * 1024 * 1024)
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

// --- Loading ------------------------------------------------------------------------------------

QImage DecodeChecked(const QByteArray &bytes, int allocationLimitMegabytes)
{
    if (bytes.isEmpty())
        Fail(ErrorKind::PictureUndecodable,
             QStringLiteral("cannot read picture: the file is empty"));

    UseAllocationLimit(allocationLimitMegabytes);
    QBuffer device;
    device.setData(bytes); // shares the bytes, no copy
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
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

    // The PNG first: libpng reads the header for the size, and its complaints about a damaged one
    // would reach stderr before ours.
    const Bytes file(bytes);
    if (format == "png") {
        if (const QString damage = PngDamage(file); !damage.isEmpty())
            FailDamaged(format, damage);
    }

    QSize size = reader.size(); // from the header; invalid when the format cannot tell early
    if (const QSize stated = StatedSize(format, file); !size.isValid())
        size = stated;
    else if (format == "gif" && stated.isValid())
        size = size.expandedTo(stated); // Qt decodes onto the whole screen, the frame lies in it
    if (size.isValid()) {
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose(); // the width that counts is the one after the EXIF rotation
        CheckSize(size, allocationLimitMegabytes);
    }

    if (format == "bmp" && IsCutBmp(file))
        FailDamaged(format, QStringLiteral(" (the file ends before its last row)"));
    if (format == "gif" && IsCutGif(file))
        FailDamaged(format, QStringLiteral(" (the file ends before its first image is complete)"));
    if (format == "jpeg" && IsCutJpeg(file))
        FailDamaged(format, QStringLiteral(" (the file ends before its end marker)"));

    // The first call of read() gives the first frame of an animated GIF, which is the one we want.
    QString jpegDamage;
    const QImage decoded = [&] {
        if (format != "jpeg")
            return reader.read();
        const JpegWarnings warnings;
        QImage image = reader.read();
        jpegDamage = warnings.Damage();
        return image;
    }();
    if (decoded.isNull())
        FailDamaged(format, ReaderReason(reader));
    if (!jpegDamage.isEmpty())
        FailDamaged(format, QLatin1String(" (") + jpegDamage + QLatin1Char(')'));
    CheckSize(decoded.size(), allocationLimitMegabytes); // a header without a size is checked now

    QImage image = ComposedOverWhite(decoded);
    if (image.isNull()) // Qt reports a failed allocation as a null image, not as bad_alloc
        Fail(ErrorKind::OutOfMemory, OutOfMemoryMessage(decoded.size()));
    return image;
}

QByteArray ReadChecked(const QString &path)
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
    // The whole file at once: the checks for a file cut short walk it, and the decoder reads the
    // same bytes from memory. The bytes are gone again before the run allocates its grid, so the
    // copy does not raise a run's peak.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Fail(ErrorKind::PictureUnreadable,
             QStringLiteral("cannot read picture: ") + LowerFirst(file.errorString()));
    }
    return bytes;
}

// Qt allocates with new in places (QByteArray, the readers' tables); a failure there is still a
// picture too large to load.
template<typename Load>
QImage TranslatingBadAlloc(const Load &load)
{
    try {
        return load();
    } catch (const std::bad_alloc &) {
        Fail(ErrorKind::OutOfMemory, QStringLiteral("not enough memory to load the picture"));
    }
}

} // namespace

QImage LoadPictureImage(const QString &path)
{
    return TranslatingBadAlloc(
        [&] { return DecodeChecked(ReadChecked(path), kPictureAllocationLimitMegabytes); });
}

QImage DecodePictureImage(const QByteArray &bytes, int allocationLimitMegabytes)
{
    return TranslatingBadAlloc([&] { return DecodeChecked(bytes, allocationLimitMegabytes); });
}

} // namespace tesselka
