#include "ui/qt_adapter.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstring>

namespace tesselka {

QImage ImageFromColorWords(const std::uint32_t *words, int width, int height)
{
    // RGBX8888 holds R, G, B and a fourth byte of 255 in memory, which a Color word read
    // little-endian is once its top byte is set.
    QImage image(width, height, QImage::Format_RGBX8888);
    if (image.isNull())
        return image;
    for (int y = 0; y < height; ++y) {
        auto *out = reinterpret_cast<std::uint32_t *>(image.scanLine(y));
        const std::uint32_t *in
            = words + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = in[x];
            const std::uint8_t bytes[4]
                = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                   static_cast<std::uint8_t>(c >> 16), 0xFF};
            std::memcpy(out + x, bytes, 4);
        }
    }
    return image;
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
