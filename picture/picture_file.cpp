#include "picture/picture_file.h"

#include "engine/conversion_error.h"

#include <QFile>
#include <QFileInfo>

namespace tesselka {

namespace {

[[noreturn]] void Fail(ErrorKind kind, const QString &reason)
{
    throw ConversionError(kind, CannotReadPicture(reason.toStdString()));
}

QString LowerFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

} // namespace

QByteArray ReadPictureFile(const QString &path)
{
    // QFileInfo first: QImageReader says "File not found" for a folder and for a locked file
    // alike, and a person needs to know which.
    const QFileInfo info(path);
    if (!info.exists())
        Fail(ErrorKind::PictureMissing, QString::fromUtf8(kNoSuchFile.data(), static_cast<qsizetype>(kNoSuchFile.size())));
    if (info.isDir())
        Fail(ErrorKind::PictureMissing, QStringLiteral("it is a folder"));

    // Opening the file ourselves gives the operating system's reason, and isReadable() would be
    // wrong for root and for ACLs.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(ErrorKind::PictureUnreadable, file.error() == QFileDevice::PermissionsError
                 ? QStringLiteral("permission denied")
                 : LowerFirst(file.errorString()));
    }
    // The bytes are gone again before the run allocates its grid, so the copy does not raise a
    // run's peak.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        Fail(ErrorKind::PictureUnreadable, LowerFirst(file.errorString()));
    return bytes;
}

} // namespace tesselka
