#include "picture/qt_adapter.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <memory>

namespace tesselka {

Picture PictureFromImage(const QImage &image)
{
    // The engine reads two layouts as they are: Qt's RGB32 words (0xAARRGGBB, what its JPEG,
    // BMP and PNG readers decode most pictures into) and the RGBX bytes (the Color layout's
    // 0x00BBGGRR words). Anything else is converted once here, so that a caller that hands us a
    // decoder's own format still gets the right colours; the loader never needs this.
    PixelOrder order = PixelOrder::Color;
    switch (image.format()) {
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        order = PixelOrder::Rgb32;
        break;
    default:
        return PictureFromImage(image.convertToFormat(QImage::Format_RGBX8888));
    }

    // The const copy shares the pixel data with `image` (Qt's implicit sharing); constBits() never
    // detaches, so the words the engine reads are the decoder's own.
    const auto owner = std::make_shared<const QImage>(image);
    Picture picture;
    picture.width = owner->width();
    picture.height = owner->height();
    picture.stride = owner->bytesPerLine() / 4; // 32-bit rows are always whole words
    picture.pixels = reinterpret_cast<const std::uint32_t *>(owner->constBits());
    picture.owner = owner;
    picture.order = order;
    return picture;
}

// On POSIX a file name is bytes; QFile's codec is the one Qt uses to open files, so a name that
// went through QString and back opens the same file. Windows names are UTF-16 on both sides.
std::filesystem::path PathFromQString(const QString &path)
{
#ifdef Q_OS_WIN
    return {path.toStdWString()};
#else
    return {QFile::encodeName(path).toStdString()};
#endif
}

QString QStringFromPath(const std::filesystem::path &path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

std::string Utf8FromQString(const QString &text)
{
    return text.toStdString(); // UTF-8 in Qt 6
}

QString QStringFromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace tesselka
